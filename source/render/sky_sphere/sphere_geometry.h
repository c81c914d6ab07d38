#pragma once

#include "render/sky_sphere/sphere_direction.h"
#include "render/star_light/shading_math.h"

#include <host/maths/portable_math.h>

#include <cmath>

namespace nightdust::sphere {

// With Sky Sphere on, the texture is an equirectangular map of the sky: u once around from west to
// east, v from the north pole (v = 0) to the south pole (v = 1). A star field keeps its rows of cells,
// one cell high in the pass's y as before, but every row has its own whole number of columns around the
// sphere, about as many as its circumference holds cells, so that the row wraps at u = 0/1 and its
// cells keep their width. A row's columns fit its widest latitude, and each star is kept with the
// ratio of the circumference at its own latitude to that width: the stars per solid angle are the same
// at every latitude. Distances are measured on the plane that touches the sphere at the star (the
// gnomonic projection), where a core is round and a flare is a straight line, that is a great circle.

inline constexpr double PI = 3.141592653589793;
inline constexpr double TWO_PI = 6.283185307179586;
// The hash multiple whose fraction decides whether a star survives the thinning of its row.
inline constexpr double THINNING_FACTOR = 7177.31;
// Rows of more columns than this hold no stars: their column indices would no longer be exact.
inline constexpr double LARGEST_COLUMN_COUNT = 1099511627776.0; // 2^40

// A texture coordinate on the sphere: the longitude in turns east of u = 0, in [0, 1), and the
// latitude in half turns, 0.5 at the north pole. A v beyond a pole continues over it onto the other
// side of the sphere, half a turn round; u wraps, so u = 0 and u = 1 give the same bits.
struct SpherePoint {
    double longitude = 0.0;
    double latitude = 0.0;
};

inline SpherePoint spherePoint(double u, double v) {
    double t = v - 2.0 * std::floor(v * 0.5); // [0, 2): down to the south pole and up again
    double turned = u;
    if (t > 1.0) {
        t = 2.0 - t;
        turned = u + 0.5;
    }
    return SpherePoint{frac(turned), -(t - 0.5)};
}

inline Direction directionOf(double longitude, double latitude) {
    const double lon = TWO_PI * longitude;
    const double lat = PI * latitude;
    return Direction{host::math::cos(lon), host::math::sin(lon), host::math::cos(lat), host::math::sin(lat)};
}

// Where `point` lies on the plane that touches the sphere at `centre`, in radians east and north of
// the centre; `inFront` is false when the point lies on the far half of the sphere (or is NaN), where
// the projection does not reach.
struct TangentOffset {
    double east = 0.0;
    double north = 0.0;
    bool inFront = false;
};

inline TangentOffset tangentOffset(const Direction& point, const Direction& centre) {
    const double cosDelta = point.cosLon * centre.cosLon + point.sinLon * centre.sinLon;
    const double sinDelta = point.sinLon * centre.cosLon - point.cosLon * centre.sinLon;
    const double along = (point.cosLat * centre.cosLat) * cosDelta + point.sinLat * centre.sinLat;
    const double east = point.cosLat * sinDelta;
    const double north = point.sinLat * centre.cosLat - (centre.sinLat * point.cosLat) * cosDelta;
    return TangentOffset{east / along, north / along, along > 0.0};
}

// The columns of row `row` of a pass with this zoom and offset: the row spans latitudes (row - offset)
// / zoom to (row + 1 - offset) / zoom, and gets as many columns as the circumference at its latitude
// nearest the equator holds cells (the equator's circumference is 2 zoom cells). 0 for a row beyond the
// poles, or one whose count is not a usable whole number.
inline double rowColumns(double row, double zoom, double offset) {
    const double low = (row - offset) / zoom;
    const double high = ((row + 1.0) - offset) / zoom;
    if (!(low < 0.5 && high > -0.5))
        return 0.0;
    const double nearest = low > 0.0 ? low : (high < 0.0 ? -high : 0.0);
    const double columns = std::ceil((2.0 * zoom) * host::math::cos(PI * nearest));
    return columns >= 1.0 && columns <= LARGEST_COLUMN_COUNT ? columns : 0.0;
}

// The star of cell (column, row) with hash D, in a row of `columns` columns: its longitude and
// latitude, its direction, and whether it is there at all: on the sphere, and kept by the thinning,
// which keeps a star with the ratio of the circumference at its latitude to the row's width.
struct SphereStar {
    double longitude = 0.0;
    double latitude = 0.0;
    Direction direction;
    bool present = false;
};

inline SphereStar sphereStar(double column, double row, double columns, double zoom, double offset,
                             double D) {
    SphereStar star;
    star.longitude = (column + D) / columns;
    star.latitude = ((row + frac(D * 10.0)) - offset) / zoom;
    star.direction = directionOf(star.longitude, star.latitude);
    const bool onSphere = star.latitude <= 0.5 && star.latitude >= -0.5;
    star.present = onSphere && frac(D * THINNING_FACTOR) < ((2.0 * zoom) * star.direction.cosLat) / columns;
    return star;
}

// The column of a row of `columns` columns that holds index `column` (within one turn of the row).
inline double wrappedColumn(double column, double columns) {
    if (column < 0.0)
        return column + columns;
    if (column >= columns)
        return column - columns;
    return column;
}

// Calls visit(i, column) for the cells a sample at `longitude` in row r0 takes its stars from, in this
// order: rows r0 - 1, r0, r0 + 1 (i = -1, 0, 1), and in each row of n columns the sample's column and
// its neighbours east and west (in a row of fewer than three columns, each column once).
template <typename Columns, typename Visit>
void forEachVisitedCell(double longitude, const Columns& columnsOfRow, Visit&& visit) {
    for (int i = -1; i <= 1; ++i) {
        const double n = columnsOfRow(i);
        if (!(n > 0.0))
            continue;
        if (n >= 3.0) {
            const double c0 = std::floor(longitude * n);
            for (int j = -1; j <= 1; ++j)
                visit(i, wrappedColumn(c0 + j, n));
        } else {
            for (double c = 0.0; c < n; c = c + 1.0)
                visit(i, c);
        }
    }
}

} // namespace nightdust::sphere
