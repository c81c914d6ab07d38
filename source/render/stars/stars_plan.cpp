#include "render/stars/stars_plan.h"

#include "render/star_population/brightness_law.h"
#include "render/star_population/diffraction_spikes.h"

#include <algorithm>
#include <cmath>

namespace nightdust::stars {

namespace {

// About this many stars to a cell: few enough that a sample reads few stars, enough that the cells
// around a bright star's reach are few.
constexpr double STARS_PER_CELL = 2.0;
constexpr int MOST_CELLS_ACROSS = 2048;

int cellsFor(double stars, double share) {
    const double across = std::ceil(std::sqrt(std::max(stars, 1.0) * share / STARS_PER_CELL));
    return static_cast<int>(std::clamp(across, 1.0, static_cast<double>(MOST_CELLS_ACROSS)));
}

} // namespace

StarsPlan makeStarsPlan(const StarPopulationSettings& settings, std::uint64_t seed, double brightness) {
    StarsPlan plan;
    plan.settings = settings;
    plan.seed = seed;
    plan.brightness = brightness;
    plan.image = prepareStarImage(settings.pointSpread);
    plan.colors = makeStarColorTable(settings.color);
    plan.brightestLight = lightOfMagnitude(settings.brightness.brightMagnitude) * brightness;
    plan.longestSpike = settings.pointSpread.spikes.count > 0
                            ? spikeLengthOf(settings.pointSpread.spikes, settings.brightness.brightMagnitude)
                            : 0.0;
    const double count = settings.brightness.count;
    plan.flatCells = cellsFor(count, 1.0);
    // Rows of equal height in z and twice as many columns: cells of equal area, nearly square at the
    // equator.
    plan.sphereRows = cellsFor(count, 0.5);
    plan.sphereColumns = 2 * plan.sphereRows;
    return plan;
}

} // namespace nightdust::stars
