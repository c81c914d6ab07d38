#pragma once

// Diffraction spikes as lines of no width from the star's centre, each holding an equal part of the
// spikes' light, which tapers linearly to nothing at the spike's length. A line's light in a box is
// its light along the part inside the box, so boxes that tile the plane share it out exactly.

#include "render/star_population/pixel_box.h"
#include "render/star_population/population_settings.h"

#include <array>

namespace nightdust::stars {

inline constexpr int MOST_SPIKES = 6;

struct SpikeShape {
    int count = 0;
    std::array<double, MOST_SPIKES> directionX{};
    std::array<double, MOST_SPIKES> directionY{};
};

// The spikes' directions, evenly around from the first spike's angle.
SpikeShape makeSpikeShape(const SpikeSettings& settings);

// The spike length of a star of this magnitude, in output pixels.
double spikeLengthOf(const SpikeSettings& settings, double magnitude);

// The share of the spikes' light (all of them together) inside the box.
double spikeFractionInBox(const SpikeShape& shape, double length, PixelBox box);

} // namespace nightdust::stars
