#pragma once

#include <nightdust/parameters.h>

#include <host/nodes/settings_container.h>

#include <array>

namespace nightdust {

// The data type a layer parameter (by its layer-0 id) is described with; 0 for other ids.
Int32 layerParameterDataType(Int32 layer0Id);

// The attribute containers an extra layer's entries are added with. Made once per description request
// and shared by every extra layer of it.
struct LayerTemplates {
    host::SettingsContainer group;       // label set per layer
    host::SettingsContainer initialized; // the hidden LAYER_INITIALIZED flag
    std::array<host::SettingsContainer, LAYER_PARAMETER_COUNT> parameters; // in layerParameters() order
};

LayerTemplates buildLayerTemplates();

} // namespace nightdust
