#pragma once

#include "nightdust_ids.h"

#include <host/settings_container.h>
#include <host/types.h>

#include <array>

namespace nightdust {

// A layer parameter as the description shows it: its layer-0 id and its data type.
struct LayerParameter {
    Int32 layer0Id;
    Int32 dataType;
};

inline constexpr std::size_t LAYER_PARAMETER_COUNT = 25;

// The layer parameters in the order a layer's group shows them (not id order: the hue shift follows the
// star colours, the glow precedes the flare settings, the flare rotation comes last).
inline constexpr std::array<LayerParameter, LAYER_PARAMETER_COUNT> LAYER_PARAMETERS = {{
    {LAYER_USE, host::datatype::BOOL},
    {LAYER_MODE, host::datatype::LONG},
    {LAYER_DENSITY, host::datatype::REAL},
    {LAYER_SEED, host::datatype::REAL},
    {LAYER_SCALE, host::datatype::REAL},
    {LAYER_NO_SIZE_VARIATION, host::datatype::BOOL},
    {LAYER_MASK, host::datatype::LINK},
    {LAYER_ROTATE, host::datatype::REAL},
    {LAYER_STAR_SIZE, host::datatype::REAL},
    {LAYER_STAR_X, host::datatype::REAL},
    {LAYER_STAR_Y, host::datatype::REAL},
    {LAYER_SUNSPOTS_EXTENT, host::datatype::REAL},
    {LAYER_SUNSPOTS_SCALE, host::datatype::REAL},
    {LAYER_SUNSPOTS_SEED, host::datatype::LONG},
    {LAYER_COLOR_MODE, host::datatype::LONG},
    {LAYER_COLOR_GRADIENT, host::datatype::GRADIENT},
    {LAYER_COLOR, host::datatype::COLOR},
    {LAYER_HUE_SHIFT, host::datatype::REAL},
    {LAYER_BRIGHTNESS, host::datatype::REAL},
    {LAYER_GLOW, host::datatype::REAL},
    {LAYER_SHOW_FLARES, host::datatype::LONG},
    {LAYER_FLARE_TYPE, host::datatype::LONG},
    {LAYER_FLARE_WIDTH, host::datatype::REAL},
    {LAYER_FLARE_LENGTH, host::datatype::REAL},
    {LAYER_FLARE_ROTATION, host::datatype::REAL},
}};

// The data type a layer parameter (by its layer-0 id) is described with; 0 for other ids.
Int32 layerParameterDataType(Int32 layer0Id);

// The attribute containers an extra layer's entries are added with. Made once per description request
// and shared by every extra layer of it.
struct LayerTemplates {
    host::SettingsContainer group;       // label set per layer
    host::SettingsContainer initialized; // the hidden LAYER_INITIALIZED flag
    std::array<host::SettingsContainer, LAYER_PARAMETER_COUNT> parameters; // in LAYER_PARAMETERS order
};

LayerTemplates buildLayerTemplates();

} // namespace nightdust
