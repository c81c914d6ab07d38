#pragma once

// A test hook: every field star of a layer laid out on a flat grid of equal cells, so counts,
// brightness and colours can be measured.

#include "render/star_population/population_settings.h"

#include <cstdint>
#include <vector>

namespace nightdust::stars {

struct ListedStar {
    std::uint64_t cell;
    double x, y; // in the cell's unit square
    double magnitude;
    double temperature;
};

std::vector<ListedStar> listFieldStars(const StarPopulationSettings& settings, std::uint64_t seed, int cells);

} // namespace nightdust::stars
