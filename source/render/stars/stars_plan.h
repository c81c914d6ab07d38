#pragma once

#include "render/star_population/blackbody_color.h"
#include "render/star_population/point_spread.h"
#include "render/star_population/population_settings.h"

#include <host/maths/portable_math.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// What a `stars` layer's samples share, made once at render start: its population's settings and seed,
// the star image, the colour table and the cells its stars are dealt into.
namespace nightdust::stars {

// The cell at or below x in a sample's window of cells: the floor as an int, or the lowest int for a
// value no int holds (a NaN, or a point far outside the texture), whose window then holds no cell. The
// same on every processor, where a plain conversion of such a value is undefined.
inline int cellAtOrBelow(double x) {
    const double cell = std::floor(x);
    return cell >= -2147483648.0 && cell < 2147483648.0 ? static_cast<int>(cell)
                                                        : std::numeric_limits<int>::min();
}

// The solid angle of one pixel of a 4096 x 2048 panorama at its equator, (2 pi / 4096) (pi / 2048): a
// star's light is its population light (MAGNITUDE_ZERO_LIGHT at magnitude 0) times this, in the
// document's linear units times steradians, so that at that resolution a star whose light falls in one
// pixel gives it the population light. The flat texture counts its whole area as 2 pi^2 of the same.
inline constexpr double REFERENCE_PIXEL_SOLID_ANGLE =
    2.0 * 3.141592653589793 * 3.141592653589793 / (4096.0 * 2048.0);
inline constexpr double FLAT_TEXTURE_AREA = 2.0 * 3.141592653589793 * 3.141592653589793;
// The pixel a sample without a footprint is drawn for: the height of the reference panorama's.
inline constexpr double REFERENCE_PIXELS_DOWN = 2048.0;
// Light a pixel may lose to a star left out beyond its reach, in linear units.
inline constexpr double REACH_FLOOR = 1e-4;

// A star laid out at render start in the cell it falls in: a field star, or a cluster's member.
struct CellMember {
    double x, y; // in the cell's unit square
    double magnitude;
    double light;
    double temperature;
    double maskThreshold;
    StarRgb color;       // of its temperature, luminance 1
    double direction[3]; // on the sky sphere, its place (unused on the flat texture)
    // How far it reaches (lightReach) where a pixel has the reference pixel's solid angle or more: a
    // larger pixel holds less of its light, so it reaches no farther there.
    double reach;
};

// The direction of point (x, y) of cell (column i, row j) of the sphere's cells: uniform in longitude
// and z, so uniform per solid angle.
inline void sphereCellDirection(int rows, int columns, int i, int j, double x, double y, double* out) {
    const double z = -1.0 + 2.0 * (j + y) / rows;
    const double s = std::sqrt(std::max(0.0, 1.0 - z * z));
    const double phi = 2.0 * 3.141592653589793 * ((i + x) / columns);
    out[0] = s * host::math::cos(phi);
    out[1] = s * host::math::sin(phi);
    out[2] = z;
}

// The members of every cluster by cell: cell c's are members[first[c]] to members[first[c + 1]].
struct MembersByCell {
    std::vector<std::uint32_t> first;
    std::vector<CellMember> members;
};

// A globular cluster's glow, the light of its stars too faint to draw one by one: a Gaussian of its
// scale radius around its centre.
struct GlobularGlow {
    double u, v;         // its centre on the flat texture
    double direction[3]; // on the sky sphere
    double radius;       // degrees
    double light;
    StarRgb color;
};

struct StarsPlan {
    // Unique to each plan made (never 0), so what is worked out from a plan can be kept by it.
    std::uint64_t identity = 0;
    StarPopulationSettings settings;
    std::uint64_t seed = 0;
    double brightness = 1.0;
    StarImage image{};
    StarColorTable colors{};
    // The brightest a star can be, and its spikes' length (pixels), for the reach of every star.
    double brightestLight = 0.0;
    double longestSpike = 0.0;
    // The flat texture's grid, cells across and down; the sphere's rows in z and columns around.
    int flatCells = 1;
    int sphereRows = 1;
    int sphereColumns = 2;
    // The clusters' members, and the field stars when they are kept (fieldStored), in the cells of the
    // render's geometry.
    bool fieldStored = false;
    MembersByCell members;
    std::vector<GlobularGlow> glows;
    // When the field is stored: the farthest any star of a cell reaches (its CellMember::reach), so a
    // sample skips whole cells; on the sphere also of each row, and each row's edges as angles from
    // the north pole (rows + 1, from the south).
    std::vector<double> cellReach;
    std::vector<double> rowReach;
    std::vector<double> rowEdgePolar;
    // On the sphere, the box around a cell's stars' directions: x, y, z lowest then highest (empty
    // cells' boxes hold nothing).
    std::vector<std::array<double, 6>> cellBox;
    // Stars below this magnitude are left out: the host draws them from their list.
    double leftOutBelowMagnitude = -std::numeric_limits<double>::infinity();
};

// Laid out for the flat texture or the sky sphere.
StarsPlan makeStarsPlan(const StarPopulationSettings& settings, std::uint64_t seed, double brightness,
                        bool skySphere);

} // namespace nightdust::stars
