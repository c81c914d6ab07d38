#pragma once

#include "nightdust_ids.h"

#include <iterator>
#include <span>
#include <string_view>

// The kinds of layer, one line each: what a kind hides in the panel and calls by names of its own, and
// how the renderer composes it. Editing and rendering both loop over this table; a new kind is a line
// here, its own sample code and its resource entries.
namespace nightdust {

// How a layer meets what the layers listed before it made: it adds its colour, covers it (a single
// star's core, drawn over every other layer), or absorbs part of it (dust).
enum class Composition { Adds, Covers, Absorbs };

namespace kinds {

// What each kind hides of a layer's entries. A star field hides the single star's, a single star the
// field's; a nebula shows only its mask, colours and brightness, dust only its mask and brightness (its
// opacity): what the renderer reads of them (see render/nebula.h).
inline constexpr Int32 STAR_FIELD_ONLY[] = {LAYER_DENSITY,           LAYER_SEED,           LAYER_SCALE,
                                            LAYER_NO_SIZE_VARIATION, LAYER_MASK,           LAYER_ROTATE,
                                            LAYER_COLOR_MODE,        LAYER_COLOR_GRADIENT, LAYER_HUE_SHIFT};
inline constexpr Int32 SINGLE_STAR_ONLY[] = {
    LAYER_STAR_SIZE,      LAYER_STAR_X,        LAYER_STAR_Y, LAYER_SUNSPOTS_EXTENT,
    LAYER_SUNSPOTS_SCALE, LAYER_SUNSPOTS_SEED, LAYER_COLOR};
inline constexpr Int32 NOT_IN_A_NEBULA[] = {
    LAYER_DENSITY,        LAYER_SEED,          LAYER_SCALE,       LAYER_NO_SIZE_VARIATION,
    LAYER_STAR_SIZE,      LAYER_STAR_X,        LAYER_STAR_Y,      LAYER_SUNSPOTS_EXTENT,
    LAYER_SUNSPOTS_SCALE, LAYER_SUNSPOTS_SEED, LAYER_COLOR,       LAYER_GLOW,
    LAYER_SHOW_FLARES,    LAYER_FLARE_TYPE,    LAYER_FLARE_WIDTH, LAYER_FLARE_LENGTH,
    LAYER_FLARE_ROTATION};
inline constexpr Int32 NOT_IN_DUST[] = {
    LAYER_DENSITY,        LAYER_SEED,          LAYER_SCALE,          LAYER_NO_SIZE_VARIATION,
    LAYER_STAR_SIZE,      LAYER_STAR_X,        LAYER_STAR_Y,         LAYER_SUNSPOTS_EXTENT,
    LAYER_SUNSPOTS_SCALE, LAYER_SUNSPOTS_SEED, LAYER_COLOR,          LAYER_GLOW,
    LAYER_SHOW_FLARES,    LAYER_FLARE_TYPE,    LAYER_FLARE_WIDTH,    LAYER_FLARE_LENGTH,
    LAYER_FLARE_ROTATION, LAYER_COLOR_MODE,    LAYER_COLOR_GRADIENT, LAYER_HUE_SHIFT};

// An entry a kind names for itself: the static description and the templates call it after stars.
struct Label {
    Int32 layer0Id;
    std::string_view text;
};
inline constexpr Label NEBULA_LABELS[] = {
    {LAYER_COLOR_MODE, "Color Mode"},
    {LAYER_COLOR_GRADIENT, "Gas Color"},
    {LAYER_BRIGHTNESS, "Brightness"},
};
inline constexpr Label DUST_LABELS[] = {
    {LAYER_BRIGHTNESS, "Opacity"},
};

} // namespace kinds

struct LayerKind {
    Int32 mode;
    Composition composes;
    bool drawsStars;        // its colour is the stars of a star field's cells
    std::string_view group; // the panel group's name before the layer's number; empty: as described
    std::span<const Int32> hidden;
    std::span<const kinds::Label> labels;
};

// In the order of their modes. The star modes keep their group and labels as described ("Star Layer n",
// "Star Color", ...).
inline constexpr LayerKind LAYER_KINDS[] = {
    {MODE_STAR_FIELD, Composition::Adds, true, {}, kinds::SINGLE_STAR_ONLY, {}},
    {MODE_SINGLE_STAR, Composition::Covers, false, {}, kinds::STAR_FIELD_ONLY, {}},
    {MODE_NEBULA, Composition::Adds, false, "Nebula", kinds::NOT_IN_A_NEBULA, kinds::NEBULA_LABELS},
    {MODE_DUST, Composition::Absorbs, false, "Dust", kinds::NOT_IN_DUST, kinds::DUST_LABELS},
};

// The kind of a layer of mode `mode`, or null for a mode outside the table (which adds nothing).
constexpr const LayerKind* layerKind(Int32 mode) {
    constexpr Int32 count = static_cast<Int32>(std::size(LAYER_KINDS));
    return mode >= 0 && mode < count ? &LAYER_KINDS[mode] : nullptr;
}

// Whether a layer of mode `mode` draws the stars of a star field.
constexpr bool drawsStars(Int32 mode) {
    const LayerKind* kind = layerKind(mode);
    return kind && kind->drawsStars;
}

static_assert([] {
    for (Int32 i = 0; i < static_cast<Int32>(std::size(LAYER_KINDS)); ++i)
        if (LAYER_KINDS[i].mode != i)
            return false;
    return true;
}());

} // namespace nightdust
