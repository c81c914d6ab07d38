#pragma once

#include "nightdust_ids.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <span>
#include <string_view>

// The kinds of layer, one line each: what a kind hides in the panel and calls by names of its own, and
// how the renderer composes it. Editing and rendering both loop over this table; a new kind is a line
// here, its own sample code and its resource entries.
namespace nightdust {

// How a layer meets what the layers listed before it made: it adds its colour, covers it (a single
// star's core, drawn over every other layer), absorbs part of it (dust), or adds light: values in
// linear light that enter the display values through the inverse of the export's curve.
enum class Composition { Adds, Covers, Absorbs, AddsLight };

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

// The `stars` kind's own entries, which every other kind hides.
inline constexpr Int32 STARS_ONLY[] = {
    LAYER_STAR_COUNT,        LAYER_COUNT_SLOPE,      LAYER_BRIGHT_MAGNITUDE, LAYER_FAINT_MAGNITUDE,
    LAYER_WHITE_POINT,       LAYER_STAR_SATURATION,  LAYER_BRIGHT_HOT_BIAS,  LAYER_CORE_WIDTH,
    LAYER_HALO_WIDTH,        LAYER_HALO_SHARE,       LAYER_SPIKE_COUNT,      LAYER_SPIKE_ANGLE,
    LAYER_SPIKE_LENGTH,      LAYER_OPEN_CLUSTERS,    LAYER_OPEN_MEMBERS,     LAYER_OPEN_RADIUS,
    LAYER_GLOBULAR_CLUSTERS, LAYER_GLOBULAR_MEMBERS, LAYER_GLOBULAR_RADIUS};

// What a kind hides: its own list and the entries only the `stars` kind shows.
template <std::size_t N>
constexpr std::array<Int32, N + std::size(STARS_ONLY)> withoutStars(const Int32 (&own)[N]) {
    std::array<Int32, N + std::size(STARS_ONLY)> all{};
    for (std::size_t k = 0; k < N; ++k)
        all[k] = own[k];
    for (std::size_t k = 0; k < std::size(STARS_ONLY); ++k)
        all[N + k] = STARS_ONLY[k];
    return all;
}
inline constexpr auto STAR_FIELD_HIDES = withoutStars(SINGLE_STAR_ONLY);
inline constexpr auto SINGLE_STAR_HIDES = withoutStars(STAR_FIELD_ONLY);
inline constexpr auto NEBULA_HIDES = withoutStars(NOT_IN_A_NEBULA);
inline constexpr auto DUST_HIDES = withoutStars(NOT_IN_DUST);

// A star population shows its own entries, its seed, mask and brightness.
inline constexpr Int32 NOT_IN_STARS[] = {LAYER_DENSITY,       LAYER_SCALE,           LAYER_NO_SIZE_VARIATION,
                                         LAYER_ROTATE,        LAYER_STAR_SIZE,       LAYER_STAR_X,
                                         LAYER_STAR_Y,        LAYER_SUNSPOTS_EXTENT, LAYER_SUNSPOTS_SCALE,
                                         LAYER_SUNSPOTS_SEED, LAYER_COLOR_MODE,      LAYER_COLOR_GRADIENT,
                                         LAYER_COLOR,         LAYER_HUE_SHIFT,       LAYER_GLOW,
                                         LAYER_SHOW_FLARES,   LAYER_FLARE_TYPE,      LAYER_FLARE_WIDTH,
                                         LAYER_FLARE_LENGTH,  LAYER_FLARE_ROTATION};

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
inline constexpr Label STARS_LABELS[] = {
    {LAYER_BRIGHTNESS, "Brightness"},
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
    {MODE_STAR_FIELD, Composition::Adds, true, {}, kinds::STAR_FIELD_HIDES, {}},
    {MODE_SINGLE_STAR, Composition::Covers, false, {}, kinds::SINGLE_STAR_HIDES, {}},
    {MODE_NEBULA, Composition::Adds, false, "Nebula", kinds::NEBULA_HIDES, kinds::NEBULA_LABELS},
    {MODE_DUST, Composition::Absorbs, false, "Dust", kinds::DUST_HIDES, kinds::DUST_LABELS},
    {MODE_STARS, Composition::AddsLight, false, "Stars", kinds::NOT_IN_STARS, kinds::STARS_LABELS},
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
