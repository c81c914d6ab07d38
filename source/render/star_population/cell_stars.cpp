/*
 * Builds field stars one at a time from hashed draws, so a caller takes the count for a cell and
 * then asks for each index below it, in any order and without stored state.
 */
#include "render/star_population/cell_stars.h"

#include "render/star_population/brightness_law.h"
#include "render/star_population/poisson_count.h"
#include "render/star_population/temperature_mix.h"

namespace nightdust::stars {

namespace {
// Field stars are items 0, 1, 2, ... of their cell; the count is drawn as an item of its own.
inline constexpr std::uint64_t COUNT_ITEM = ~0ull;
} // namespace

int fieldStarCount(const BrightnessLaw& law, std::uint64_t seed, std::uint64_t cell, double areaShare) {
    // law.count is the expected total over the whole area: 10000 stars and a share of 0.001 give
    // this cell a mean of 10.
    return poissonCount(law.count * areaShare, seed, cell, COUNT_ITEM, Draw::StarCount);
}

FieldStar fieldStar(const StarPopulationSettings& settings, std::uint64_t seed, std::uint64_t cell,
                    int index) {
    const auto item = static_cast<std::uint64_t>(index);
    FieldStar star{};
    star.x = uniformDraw(seed, cell, item, Draw::PositionX);
    star.y = uniformDraw(seed, cell, item, Draw::PositionY);
    star.magnitude = magnitudeOfUniform(settings.brightness, uniformDraw(seed, cell, item, Draw::Magnitude));
    star.light = lightOfMagnitude(star.magnitude);
    // The magnitude must be set before this, since the temperature mix depends on it as well as on
    // the settings.
    star.temperature = temperatureOfDraw(fieldMix(settings.temperatures, settings.brightness, star.magnitude),
                                         uniformDraw(seed, cell, item, Draw::SpectralClass),
                                         uniformDraw(seed, cell, item, Draw::Temperature));
    star.maskThreshold = uniformDraw(seed, cell, item, Draw::MaskThreshold);
    return star;
}

} // namespace nightdust::stars
