#pragma once

#include <host/types.h>

// Every parameter id of a Nightdust shader instance and the values its choices take. The static
// description (res/description/xnightdust.h) declares the same ids for layer 0 and the globals.
namespace nightdust {

using host::Int32;

// Star layer 0. Extra layers use the block arithmetic below.
inline constexpr Int32 LAYER_USE = 5001;
inline constexpr Int32 LAYER_MODE = 5002;
inline constexpr Int32 LAYER_DENSITY = 5003;
inline constexpr Int32 LAYER_SEED = 5004;
inline constexpr Int32 LAYER_SCALE = 5005;
inline constexpr Int32 LAYER_NO_SIZE_VARIATION = 5006;
inline constexpr Int32 LAYER_MASK = 5007;
inline constexpr Int32 LAYER_ROTATE = 5008;
inline constexpr Int32 LAYER_STAR_SIZE = 5009;
inline constexpr Int32 LAYER_STAR_X = 5010;
inline constexpr Int32 LAYER_STAR_Y = 5011;
inline constexpr Int32 LAYER_SUNSPOTS_EXTENT = 5012;
inline constexpr Int32 LAYER_SUNSPOTS_SCALE = 5013;
inline constexpr Int32 LAYER_SUNSPOTS_SEED = 5014;
inline constexpr Int32 LAYER_COLOR_MODE = 5015;
inline constexpr Int32 LAYER_COLOR_GRADIENT = 5016;
inline constexpr Int32 LAYER_COLOR = 5017;
inline constexpr Int32 LAYER_BRIGHTNESS = 5018;
inline constexpr Int32 LAYER_SHOW_FLARES = 5019;
inline constexpr Int32 LAYER_FLARE_TYPE = 5020;
inline constexpr Int32 LAYER_FLARE_ROTATION = 5021;
inline constexpr Int32 LAYER_GLOW = 5022;
inline constexpr Int32 LAYER_FLARE_WIDTH = 5023;
inline constexpr Int32 LAYER_FLARE_LENGTH = 5024;
inline constexpr Int32 LAYER_HUE_SHIFT = 20205; // layer 0's hue shift lies outside its block

// Global parameters.
inline constexpr Int32 BACKGROUND_GRADIENT = 20101;
inline constexpr Int32 MATERIAL_SWITCH = 20102;
inline constexpr Int32 ASPECT_MODE = 20103;
inline constexpr Int32 ASPECT_RATIO = 20104;
inline constexpr Int32 GRADE_BRIGHTNESS = 20201;
inline constexpr Int32 GRADE_CONTRAST = 20202;
inline constexpr Int32 GRADE_SATURATION = 20203;
inline constexpr Int32 GRADE_GAMMA = 20204;

// Layer management and command buttons (the buttons hold no value).
inline constexpr Int32 ABOUT = 10000;
inline constexpr Int32 ADD_LAYER = 20301;
inline constexpr Int32 REMOVE_LAYER = 20302;
inline constexpr Int32 EXTRA_LAYER_COUNT = 20303;

// The static description's group that holds the extra layers' groups.
inline constexpr Int32 EXTRA_LAYERS_GROUP = 30000;

// Choice values.
inline constexpr Int32 MODE_STAR_FIELD = 0;
inline constexpr Int32 MODE_SINGLE_STAR = 1;
inline constexpr Int32 COLOR_MODE_RANDOM = 0;
inline constexpr Int32 COLOR_MODE_SIZE_DEPENDENT = 1;
inline constexpr Int32 FLARES_SIZE_DEPENDENT = 0;
inline constexpr Int32 FLARES_ALWAYS = 1;
inline constexpr Int32 FLARES_NEVER = 2;
inline constexpr Int32 FLARE_TWO_CROSSES = 0;
inline constexpr Int32 FLARE_ONE_CROSS = 1;
inline constexpr Int32 FLARE_SINGLE = 2;
inline constexpr Int32 ASPECT_MODE_CUSTOM = 0;
inline constexpr Int32 ASPECT_MODE_RENDER_SETTINGS = 1;

// Owning material: its type id and the parameter render start writes (a one-level id).
inline constexpr Int32 MATERIAL_TYPE = 5703;
inline constexpr Int32 MATERIAL_SWITCH_TARGET = 2004;
// Render engine under which MATERIAL_SWITCH is disabled.
inline constexpr Int32 RENDER_ENGINE_SWITCH_DISABLED = 1036219;

// Extra star layers. Extra layer n (1 to EXTRA_LAYER_COUNT) owns the ids 30051 + b to 30078 + b with
// b = 50 (n - 1); layer 0's id 5000 + k corresponds to 30053 + k + b, its hue shift 20205 to 30078 + b.
inline constexpr Int32 EXTRA_LAYER_BASE = 30051;
inline constexpr Int32 EXTRA_LAYER_STRIDE = 50;

// Offsets within an extra layer's block (added to its group id).
inline constexpr Int32 LAYER_GROUP_OFFSET = 0;
inline constexpr Int32 LAYER_INITIALIZED_OFFSET = 2;

// The id block offset b of extra layer n (1-based).
constexpr Int32 extraLayerOffset(Int32 n) { return EXTRA_LAYER_STRIDE * (n - 1); }
// The group id V of extra layer n.
constexpr Int32 extraLayerGroupId(Int32 n) { return EXTRA_LAYER_BASE + extraLayerOffset(n); }
constexpr Int32 extraLayerInitializedId(Int32 n) { return extraLayerGroupId(n) + LAYER_INITIALIZED_OFFSET; }
// The id of a layer parameter (given by its layer-0 id) in extra layer n.
constexpr Int32 extraLayerParameterId(Int32 layer0Id, Int32 n) {
    return layer0Id == LAYER_HUE_SHIFT ? 30078 + extraLayerOffset(n) : layer0Id + 25053 + extraLayerOffset(n);
}
// The id of a layer parameter in layer `layer` (0 for layer 0, n for extra layer n).
constexpr Int32 layerParameterId(Int32 layer0Id, Int32 layer) {
    return layer == 0 ? layer0Id : extraLayerParameterId(layer0Id, layer);
}

static_assert(extraLayerParameterId(LAYER_USE, 1) == 30054);
static_assert(extraLayerParameterId(LAYER_FLARE_LENGTH, 1) == 30077);
static_assert(extraLayerParameterId(LAYER_HUE_SHIFT, 3) == 30178);
static_assert(extraLayerParameterId(LAYER_SHOW_FLARES, 3) == 30172);
static_assert(extraLayerInitializedId(3) == 30153);

} // namespace nightdust
