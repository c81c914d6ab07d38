#pragma once

// The field stars of one cell. The geometry decides the cells (a flat grid, or equal-area cells on
// the sphere) and gives each its share of the whole area; a cell then holds a Poisson count of the
// layer's stars for that share, each uniform in the cell's unit square, so the stars are uniform per
// area (per solid angle on the sphere) and as clumpy as random.

#include "render/star_population/population_settings.h"

#include <cstdint>

namespace nightdust::stars {

struct FieldStar {
    double x, y; // in the cell's unit square, [0, 1)
    double magnitude;
    double light;         // in the document's linear units: see MAGNITUDE_ZERO_LIGHT
    double temperature;   // kelvin
    double maskThreshold; // in [0, 1): the star is kept where the mask exceeds it
};

// How many stars the cell holds, for its share of the whole area (0 to 1).
int fieldStarCount(const BrightnessLaw& law, std::uint64_t seed, std::uint64_t cell, double areaShare);

// The cell's star of the given index, below fieldStarCount.
FieldStar fieldStar(const StarPopulationSettings& settings, std::uint64_t seed, std::uint64_t cell,
                    int index);

// Thinning: a place keeps the stars whose threshold its mask value exceeds, so a mask of 1 keeps all,
// 0 none and 0.3 about three in ten, always the same ones.
inline bool keptByMask(double maskThreshold, double maskValue) {
    return maskValue > maskThreshold;
}

} // namespace nightdust::stars
