// Which of the shader's parameters are enabled: flare settings only while flares can show, the material
// switch except under the render engine that ignores it, the aspect ratio only in custom aspect mode,
// both aspect settings only while the texture is not a sky sphere (which implies 2:1), and the remove
// button only while there is an extra layer to remove.

#include "editing/layer_blocks.h"
#include "editing/shader_editing.h"

#include <host/nodes/document.h>

namespace nightdust {

namespace {

bool isFlareSetting(Int32 layer0Id) {
    return layer0Id == LAYER_FLARE_TYPE || layer0Id == LAYER_FLARE_ROTATION ||
           layer0Id == LAYER_FLARE_WIDTH || layer0Id == LAYER_FLARE_LENGTH;
}

// A flare setting of an existing extra layer is enabled while that layer's flares are not switched off;
// every other id is enabled. The layer is found from the id's place in the blocks, so no id arithmetic
// can leave the 32-bit range.
bool extraLayerParameterEnabled(const SettingsContainer& data, Int32 p) {
    if (p < EXTRA_LAYER_BASE)
        return true;
    const Int32 offset = (p - EXTRA_LAYER_BASE) % EXTRA_LAYER_STRIDE;
    const Int32 n = (p - EXTRA_LAYER_BASE) / EXTRA_LAYER_STRIDE + 1;
    if (n > addressableExtraLayers(data.getInt32(EXTRA_LAYER_COUNT, 0)))
        return true;
    bool flareSetting = false;
    for (Int32 layer0Id : {LAYER_FLARE_TYPE, LAYER_FLARE_ROTATION, LAYER_FLARE_WIDTH, LAYER_FLARE_LENGTH})
        flareSetting = flareSetting || offset == extraLayerParameterId(layer0Id, 1) - EXTRA_LAYER_BASE;
    if (!flareSetting)
        return true;
    return data.getInt32(extraLayerParameterId(LAYER_SHOW_FLARES, n), 0) != FLARES_NEVER;
}

} // namespace

bool parameterEnabled(BaseShader* node, const DescID& id) {
    if (!node)
        return true;
    const SettingsContainer& data = node->data();
    const Int32 p = id.firstLevelId();

    if (isFlareSetting(p))
        return data.getInt32(LAYER_SHOW_FLARES, 0) != FLARES_NEVER;
    if (p == MATERIAL_SWITCH) {
        const host::Document* document = node->document();
        if (const host::Node* settings = document ? document->activeRenderSettings() : nullptr)
            return settings->data().getInt32(host::rendersettings::RENDER_ENGINE, 0) !=
                   RENDER_ENGINE_SWITCH_DISABLED;
    }
    if ((p == ASPECT_MODE || p == ASPECT_RATIO) && data.getBool(SKY_SPHERE, false))
        return false;
    if (p == SKY_ROTATION)
        return data.getBool(SKY_SPHERE, false);
    if (p == ASPECT_RATIO)
        return data.getInt32(ASPECT_MODE, 0) == ASPECT_MODE_CUSTOM;
    if (p == REMOVE_LAYER)
        return data.getInt32(EXTRA_LAYER_COUNT, 0) > 0;
    return extraLayerParameterEnabled(data, p);
}

} // namespace nightdust
