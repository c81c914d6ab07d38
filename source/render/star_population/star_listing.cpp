/*
 * Lists field stars by asking each cell for its count and then drawing its stars by index, in cell
 * order.
 */
#include "render/star_population/star_listing.h"

#include "render/star_population/cell_stars.h"

namespace nightdust::stars {

std::vector<ListedStar> listFieldStars(const StarPopulationSettings& settings, std::uint64_t seed,
                                       int cells) {
    std::vector<ListedStar> stars;
    // The parameter is the total number of cells, not a side: 4 gives each cell a quarter of the
    // sky.
    const double share = 1.0 / cells;
    for (int c = 0; c < cells; ++c) {
        const auto cell = static_cast<std::uint64_t>(c);
        const int count = fieldStarCount(settings.brightness, seed, cell, share);
        for (int i = 0; i < count; ++i) {
            const FieldStar star = fieldStar(settings, seed, cell, i);
            stars.push_back({cell, star.x, star.y, star.magnitude, star.temperature});
        }
    }
    return stars;
}

} // namespace nightdust::stars
