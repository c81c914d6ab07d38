// The panel's buttons: about, add a star layer, remove the last star layer.

#include "editing/about_text.h"
#include "editing/layer_blocks.h"
#include "editing/shader_editing.h"

#include <host/core/console.h>
#include <host/nodes/document.h>
#include <host/nodes/node.h>

#include <new>

namespace nightdust {

namespace {

constexpr Int32 MESSAGE_BOX_FLAGS = 48;

void showAbout() {
    host::messageBox(aboutText(), MESSAGE_BOX_FLAGS);
}

// One layer more. The new layer's values are written when the description first shows it.
void addLayer(BaseShader& node) {
    SettingsContainer& data = node.data();
    const Int32 count = addressableExtraLayers(data.getInt32(EXTRA_LAYER_COUNT, 0));
    if (count >= LAST_ADDRESSABLE_EXTRA_LAYER)
        return;
    data.setInt32(EXTRA_LAYER_COUNT, count + 1);
    node.sendMessage(host::msg::UPDATE);
}

// Writes one console line per animation track of the shader, whatever it animates.
void reportTracks(const BaseShader& node, const host::Document* document) {
    for (host::Node* track = node.firstTrack(); track; track = track->next())
        host::consoleLine(static_cast<host::Track*>(track)->informationText(document));
}

// The tracks of the layer's parameters from LAYER_USE to LAYER_GLOW.
void deleteLayerTracks(BaseShader& node, Int32 n) {
    for (Int32 id = extraLayerParameterId(LAYER_USE, n); id <= extraLayerParameterId(LAYER_GLOW, n); ++id) {
        host::Track* track = node.findTrack(DescID::oneLevel(id, 0, 0));
        if (!track)
            continue;
        track->cleanUp();
        host::freeObject(track->removeFromList().release());
    }
}

bool isSelfOrOwner(const host::Node* candidate, const host::Node& node) {
    for (const host::Node* n = &node; n; n = n->owner())
        if (n == candidate)
            return true;
    return false;
}

// Unlinks the layer's mask and frees the shader it linked. Freeing takes the shader out of the document
// first, so every other link to it (another layer's mask, say) resolves to none afterwards. A linked
// object the host does not hold in a list is not ours to free, and neither is the shader itself or an
// object that holds it: those are only unlinked.
void releaseMask(BaseShader& node, const host::Document* document, Int32 n) {
    const Int32 maskId = extraLayerParameterId(LAYER_MASK, n);
    host::Node* mask = node.data().getLink(maskId, document);
    if (!mask)
        return;
    node.data().setEmptyLink(maskId);
    if (mask->list() && !isSelfOrOwner(mask, node))
        host::freeObject(mask);
}

void removeLayer(BaseShader& node) {
    SettingsContainer& data = node.data();
    const Int32 count = data.getInt32(EXTRA_LAYER_COUNT, 0);
    if (count <= 0)
        return;
    // A count past the addressable layers names a layer without ids: nothing of it to clear.
    const bool addressable = count <= LAST_ADDRESSABLE_EXTRA_LAYER;
    if (addressable)
        data.setBool(extraLayerInitializedId(count), false);
    const host::Document* document = node.document();
    reportTracks(node, document);
    if (addressable) {
        deleteLayerTracks(node, count);
        releaseMask(node, document, count);
    }
    data.setInt32(EXTRA_LAYER_COUNT, count - 1);
    node.sendMessage(host::msg::UPDATE);
}

} // namespace

std::string aboutText() {
    return std::string("Nightdust ") + NIGHTDUST_VERSION +
           "\nProcedural night skies, written by the Nightdust developers"
           "\nNightdust Project - https://nightdust.example";
}

bool handlePanelMessage(BaseShader* node, Int32 type, void* data) {
    if (type != host::msg::DESCRIPTION_COMMAND || !node || !data)
        return true;
    try {
        switch (static_cast<const host::DescriptionCommand*>(data)->id.firstLevelId()) {
        case ABOUT:
            showAbout();
            break;
        case ADD_LAYER:
            addLayer(*node);
            break;
        case REMOVE_LAYER:
            removeLayer(*node);
            break;
        default:
            break;
        }
    } catch (const std::bad_alloc&) {
        // The host's message call cannot fail; what was done stays done.
    }
    return true;
}

} // namespace nightdust
