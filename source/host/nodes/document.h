#pragma once

#include "host/core/host_api.h"
#include "host/nodes/node.h"

namespace host {

// Parameters of the render settings the plug-in reads.
namespace rendersettings {
inline constexpr Int32 RENDER_ENGINE = 5300; // int32
inline constexpr Int32 FILM_ASPECT = 6006;   // real
} // namespace rendersettings

// A scene document: its materials (each owning its shaders) and its render settings.
class HOST_API Document {
public:
    Document();
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    NodeList& materials() { return materials_; }
    NodeList& renderSettingsList() { return renderSettings_; }

    // The render settings used for rendering, or null when the document has none.
    Node* activeRenderSettings() const;
    // Adds render settings to the document and makes them active.
    Node* addRenderSettings();
    void setActiveRenderSettings(Node* settings);

    // Adds a material (type 5703); the document owns it.
    Node* addMaterial();

private:
    NodeList materials_;
    NodeList renderSettings_;
    Link active_; // by link, so freed settings read as none
};

} // namespace host
