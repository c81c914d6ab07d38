/*
 * Keeps a document's materials and render settings in owning lists, and remembers the active
 * settings by uid, looked up afresh on each request.
 */
#include "host/nodes/document.h"

namespace host {

Document::Document() : materials_(this), renderSettings_(this) {}

Document::~Document() = default;

Node* Document::activeRenderSettings() const {
    return resolveLink(active_, this);
}

void Document::setActiveRenderSettings(Node* settings) {
    // Null clears the choice by storing uid 0.
    active_ = Link{settings ? settings->uid() : 0};
}

Node* Document::addRenderSettings() {
    // The list takes ownership; the pointer returned only borrows the node.
    Node* settings = renderSettings_.append(std::make_unique<Node>(nodetype::RENDER_SETTINGS));
    setActiveRenderSettings(settings);
    return settings;
}

Node* Document::addMaterial() {
    return materials_.append(std::make_unique<Node>(nodetype::MATERIAL));
}

} // namespace host
