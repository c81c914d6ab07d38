#pragma once

#include "render/star_population/brightness_law.h"
#include "render/star_population/cell_stars.h"
#include "render/star_population/clusters.h"
#include "render/star_population/diffraction_spikes.h"
#include "render/stars/stars_plan.h"

#include <host/core/types.h>
#include <host/maths/inverse_trig.h>
#include <host/maths/portable_math.h>
#include <host/nodes/render_records.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

// The light of a `stars` layer at one sample, written once over the geometry: the geometry says which
// cells lie within a star's reach of the sample and where each cell's stars are, in output pixels from
// the sample; each star then puts into the sample its light times the share of its image inside the
// sample's footprint, over the footprint's area, so a pixel's mean is the light that falls in it.
// Without a footprint a star is drawn with a width of its own.
namespace nightdust::stars {

// What a sample integrates over, in output pixels, and how its share of a star becomes light.
struct SampleWindow {
    bool box = false; // integrate over the footprint; else point-sample with the star's own width
    double width = 1.0;
    double height = 1.0;
    // The reference pixel's solid angle over the footprint's (1 point-sampling: a reference pixel).
    double lightScale = 1.0;
    // The same for the sample's whole pixel, for the reach.
    double pixelLightScale = 1.0;
};

// A star put into the sample: where it lies from the sample in output pixels, and where a mask sees
// it: the texture point (u, v) on the flat texture; on the sphere u and the star's z, whose v is
// worked out only for a mask.
struct PlacedStar {
    double dx, dy;
    double u, v;
};

// Stars of the geometry's cells: `forEachCell(reach, visit)` calls visit(cellId, areaShare, place) for
// every cell within `reach` pixels, place(x, y, out) placing a point of the cell's unit square. A star
// is kept where keep(placed, threshold) says so (the layer's mask thins it).
// The reach of the layer's brightest star for a pixel's light scale. A pixel's sub-samples share a
// few scales (on the sphere one per row of sub-samples), so the last few are kept per thread: a pure
// function's value is the same whoever works it out.
inline double brightestReach(const StarsPlan& plan, double pixelLightScale) {
    struct Kept {
        std::uint64_t plan = 0;
        double scale = 0.0;
        double reach = 0.0;
    };
    constexpr int KEPT = 4;
    thread_local Kept kept[KEPT];
    thread_local int next = 0;
    for (const Kept& k : kept)
        if (k.plan == plan.identity && k.scale == pixelLightScale)
            return k.reach;
    Kept& k = kept[next];
    next = (next + 1) % KEPT;
    k.plan = plan.identity;
    k.scale = pixelLightScale;
    k.reach = lightReach(plan.image, plan.brightestLight * pixelLightScale, plan.longestSpike, REACH_FLOOR);
    return k.reach;
}

template <class Frame, class Keep>
host::Color starsLightIn(const StarsPlan& plan, const Frame& frame, const SampleWindow& window, Keep keep) {
    const double reach = brightestReach(plan, window.pixelLightScale);
    const bool spikes = plan.settings.pointSpread.spikes.count > 0;
    double r = 0.0, g = 0.0, b = 0.0;
    // One star of the cell.
    const auto add = [&](auto& place, const CellMember& star) {
        if (star.magnitude < plan.leftOutBelowMagnitude)
            return;
        PlacedStar placed;
        if (!place(star, placed))
            return;
        const double starReach = window.pixelLightScale <= 1.0 ? std::min(star.reach, reach) : reach;
        if (std::fabs(placed.dx) > starReach || std::fabs(placed.dy) > starReach)
            return;
        if (!keep(placed, star.maskThreshold))
            return;
        const double spikeLength =
            spikes ? spikeLengthOf(plan.settings.pointSpread.spikes, star.magnitude) : 0.0;
        // The sample's offset from the star.
        const double share =
            window.box ? lightFractionInBox(plan.image, spikeLength,
                                            boxAround(-placed.dx, -placed.dy, window.width, window.height))
                       : pointSampleDensity(plan.image, spikeLength, -placed.dx, -placed.dy);
        const double shining = star.light * plan.brightness * window.lightScale * share;
        r = r + star.color.r * shining;
        g = g + star.color.g * shining;
        b = b + star.color.b * shining;
    };
    // How far the stars of a cell reach at most: a cell beyond it holds no star the sample sees.
    const bool cellsKnown = plan.fieldStored && window.pixelLightScale <= 1.0;
    const auto cellReach = [&](std::uint64_t cell) {
        return cellsKnown ? std::min(plan.cellReach[cell], reach) : reach;
    };
    const auto rowReach = [&](int row) {
        return cellsKnown ? std::min(plan.rowReach[static_cast<std::size_t>(row)], reach) : reach;
    };
    frame.forEachCell(
        reach, cellReach, rowReach, plan, [&](std::uint64_t cell, double areaShare, auto place) {
            const int count =
                plan.fieldStored ? 0 : fieldStarCount(plan.settings.brightness, plan.seed, cell, areaShare);
            for (int k = 0; k < count; ++k) {
                const FieldStar field = fieldStar(plan.settings, plan.seed, cell, k);
                CellMember star{field.x,
                                field.y,
                                field.magnitude,
                                field.light,
                                field.temperature,
                                field.maskThreshold,
                                {},
                                {},
                                reach};
                star.color = colorOfTemperature(plan.colors, field.temperature);
                frame.complete(star, cell);
                add(place, star);
            }
            const MembersByCell& members = plan.members;
            for (std::uint32_t k = members.first[cell]; k < members.first[cell + 1]; ++k)
                add(place, members.members[k]);
        });
    // The globular clusters' glow, in degrees on the plane tangent at the sample (not thinned: it is
    // the light of stars not drawn).
    for (const GlobularGlow& glow : plan.glows) {
        double dx = 0.0, dy = 0.0, degreesX = 0.0, degreesY = 0.0;
        if (!frame.offsetOf(glow, dx, dy, degreesX, degreesY))
            continue;
        constexpr double GLOW_EXTENT = 8.0; // scale radii: the Gaussian's light beyond is below 1e-14
        const double width = window.box ? window.width : plan.image.ownWidth;
        const double height = window.box ? window.height : plan.image.ownWidth;
        if (std::fabs(dx) * degreesX > GLOW_EXTENT * glow.radius + width * degreesX ||
            std::fabs(dy) * degreesY > GLOW_EXTENT * glow.radius + height * degreesY)
            continue;
        const double share =
            gaussianBoxShare(0.7071067811865476 / glow.radius,
                             boxAround(-dx * degreesX, -dy * degreesY, width * degreesX, height * degreesY));
        const double shining =
            glow.light * plan.brightness * window.lightScale * share / (window.box ? 1.0 : width * height);
        r = r + glow.color.r * shining;
        g = g + glow.color.g * shining;
        b = b + glow.color.b * shining;
    }
    return host::Color{r, g, b};
}

// The flat texture: a grid of equal cells over the texture, wrapping across u; a pixel is the texture's
// cell of the footprint's grid.
struct FlatStarFrame {
    int cells = 1;
    double u = 0.0, v = 0.0;
    double pixelU = 1.0 / (2.0 * REFERENCE_PIXELS_DOWN), pixelV = 1.0 / REFERENCE_PIXELS_DOWN;

    void complete(CellMember&, std::uint64_t) const {}

    // A glow's centre from the sample in pixels (across u the nearer way round), and the degrees of a
    // pixel across and down (the texture counts as 360 by 180 degrees).
    bool offsetOf(const GlobularGlow& glow, double& dx, double& dy, double& degreesX,
                  double& degreesY) const {
        double du = glow.u - u;
        du = du - std::floor(du + 0.5);
        dx = du / pixelU;
        dy = (glow.v - v) / pixelV;
        degreesX = pixelU * 360.0;
        degreesY = pixelV * 180.0;
        return true;
    }

    template <class CellReach, class RowReach, class Visit>
    void forEachCell(double reach, CellReach cellReach, RowReach, const StarsPlan&, Visit visit) const {
        const double n = cells;
        const int firstX = cellAtOrBelow((u - reach * pixelU) * n);
        const int lastX = std::min(cellAtOrBelow((u + reach * pixelU) * n), firstX + cells - 1);
        const int firstY = std::max(cellAtOrBelow((v - reach * pixelV) * n), 0);
        const int lastY = std::min(cellAtOrBelow((v + reach * pixelV) * n), cells - 1);
        const double share = 1.0 / (n * n);
        for (int y = firstY; y <= lastY; ++y) {
            // A star's offset is worked out below as ((cell + place) / n - sample) / pixel, which
            // rounds monotonically in the place: its cell's edges bound it exactly.
            const double above = (y / n - v) / pixelV, below = ((y + 1.0) / n - v) / pixelV;
            for (int x = firstX; x <= lastX; ++x) {
                const int wrapped = ((x % cells) + cells) % cells;
                const auto cell = static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(cells) +
                                  static_cast<std::uint64_t>(wrapped);
                const double limit = cellReach(cell);
                if (above > limit || below < -limit || (x / n - u) / pixelU > limit ||
                    ((x + 1.0) / n - u) / pixelU < -limit)
                    continue;
                visit(cell, share, [&](const CellMember& star, PlacedStar& out) {
                    const double sx = star.x, sy = star.y;
                    const double starU = (x + sx) / n;
                    const double starV = (y + sy) / n;
                    out = PlacedStar{(starU - u) / pixelU, (starV - v) / pixelV, (wrapped + sx) / n, starV};
                    return true;
                });
            }
        }
    }
};

inline SampleWindow flatWindow(FlatStarFrame& frame, const host::SampleFootprint* footprint) {
    SampleWindow window;
    if (footprint && footprint->extentU > 0.0 && footprint->extentV > 0.0) {
        const double across = std::max<host::Int32>(footprint->subSamplesAcross, 1);
        frame.pixelU = footprint->extentU * across;
        frame.pixelV = footprint->extentV * across;
        window.box = true;
        window.width = 1.0 / across;
        window.height = 1.0 / across;
        window.lightScale =
            REFERENCE_PIXEL_SOLID_ANGLE / (footprint->extentU * footprint->extentV * FLAT_TEXTURE_AREA);
        window.pixelLightScale = window.lightScale / (across * across);
    }
    return window;
}

// The sky sphere: rows of equal height in z and equal columns around, cells of equal area, so stars
// uniform in each cell's (longitude, z) square are uniform per solid angle; columns wrap across u and
// meet at the poles. Stars are placed on the plane tangent at the sample, east and south in pixels.
struct SphereStarFrame {
    int rows = 1, columns = 2;
    double longitude = 0.0; // radians
    double polar = 0.0;     // radians from the north pole
    double pixelAngle = 3.141592653589793 / REFERENCE_PIXELS_DOWN;
    double dir[3] = {0.0, 0.0, 1.0};
    double east[3] = {0.0, 1.0, 0.0};
    double north[3] = {-1.0, 0.0, 0.0};

    void aim(double u, double v) {
        constexpr double PI = 3.141592653589793;
        longitude = 2.0 * PI * u;
        polar = PI * v;
        const double sp = host::math::sin(polar), cp = host::math::cos(polar);
        const double sl = host::math::sin(longitude), cl = host::math::cos(longitude);
        dir[0] = sp * cl, dir[1] = sp * sl, dir[2] = cp;
        east[0] = -sl, east[1] = cl, east[2] = 0.0;
        north[0] = -cp * cl, north[1] = -cp * sl, north[2] = sp;
    }

    bool offsetOf(const GlobularGlow& glow, double& dx, double& dy, double& degreesX,
                  double& degreesY) const {
        const double* p = glow.direction;
        const double ahead = p[0] * dir[0] + p[1] * dir[1] + p[2] * dir[2];
        if (ahead <= 0.0)
            return false;
        const double e = (p[0] * east[0] + p[1] * east[1] + p[2] * east[2]) / ahead;
        const double n = (p[0] * north[0] + p[1] * north[1] + p[2] * north[2]) / ahead;
        dx = e / pixelAngle;
        dy = -n / pixelAngle;
        degreesX = degreesY = pixelAngle * (180.0 / 3.141592653589793);
        return true;
    }

    void complete(CellMember& star, std::uint64_t cell) const {
        const auto c = static_cast<std::uint64_t>(columns);
        sphereCellDirection(rows, columns, static_cast<int>(cell % c), static_cast<int>(cell / c), star.x,
                            star.y, star.direction);
    }

    template <class CellReach, class RowReach, class Visit>
    void forEachCell(double reach, CellReach cellReach, RowReach rowReach, const StarsPlan& plan,
                     Visit visit) const {
        constexpr double PI = 3.141592653589793;
        const double angle = reach * pixelAngle;
        const double top = polar - angle, bottom = polar + angle;
        const double zHigh = top <= 0.0 ? 1.0 : host::math::cos(top);
        const double zLow = bottom >= PI ? -1.0 : host::math::cos(bottom);
        const int firstRow = std::max(cellAtOrBelow((zLow + 1.0) * 0.5 * rows), 0);
        const int lastRow = std::min(cellAtOrBelow((zHigh + 1.0) * 0.5 * rows), rows - 1);
        const double sinPolar = host::math::sin(polar);
        // Around a pole, or where the reach spans half the sky around, every column.
        const double halfSpan = top <= 0.0 || bottom >= PI ? PI : 0.5 * PI * angle / sinPolar;
        int firstColumn = 0, lastColumn = columns - 1;
        if (halfSpan < PI) {
            const double perColumn = columns / (2.0 * PI);
            firstColumn = cellAtOrBelow((longitude - halfSpan) * perColumn);
            lastColumn =
                std::min(cellAtOrBelow((longitude + halfSpan) * perColumn), firstColumn + columns - 1);
        }
        const double share = 1.0 / (static_cast<double>(rows) * columns);
        // The angle within which a star of this reach may be seen, with room for rounding.
        const auto roomFor = [&](double starReach) {
            return 1.4142135623730951 * starReach * pixelAngle * 1.000001 + 1e-9;
        };
        for (int j = firstRow; j <= lastRow; ++j) {
            if (!plan.rowEdgePolar.empty()) {
                // A star seen at angle g from the sample lies tan g / pixelAngle pixels away on the
                // tangent plane, at least 1 / sqrt 2 of it along one axis, and g is at least the
                // difference in angle from the pole: a row farther than sqrt 2 times the reach, with
                // room for rounding, holds no star the sample sees.
                const double room = roomFor(rowReach(j));
                const auto row = static_cast<std::size_t>(j);
                if (plan.rowEdgePolar[row] < polar - room || plan.rowEdgePolar[row + 1] > polar + room)
                    continue;
            }
            for (int c = firstColumn; c <= lastColumn; ++c) {
                const int i = ((c % columns) + columns) % columns;
                const auto cell = static_cast<std::uint64_t>(j) * static_cast<std::uint64_t>(columns) +
                                  static_cast<std::uint64_t>(i);
                // The chord to the box around the cell's stars is no longer than the angle to any of
                // them.
                if (!plan.cellBox.empty()) {
                    const std::array<double, 6>& box = plan.cellBox[cell];
                    double chord = 0.0;
                    for (int a = 0; a < 3; ++a) {
                        const double out = std::max({box[a] - dir[a], dir[a] - box[a + 3], 0.0});
                        chord = chord + out * out;
                    }
                    const double room = roomFor(cellReach(cell));
                    if (chord > room * room)
                        continue;
                }
                visit(cell, share, [&, i](const CellMember& star, PlacedStar& out) {
                    const double starU = (i + star.x) / columns;
                    const double* p = star.direction;
                    const double z = p[2];
                    const double ahead = p[0] * dir[0] + p[1] * dir[1] + p[2] * dir[2];
                    if (ahead <= 0.0)
                        return false;
                    const double e = (p[0] * east[0] + p[1] * east[1] + p[2] * east[2]) / ahead;
                    const double n = (p[0] * north[0] + p[1] * north[1] + p[2] * north[2]) / ahead;
                    out = PlacedStar{e / pixelAngle, -n / pixelAngle, starU, z};
                    return true;
                });
            }
        }
    }
};

inline SampleWindow sphereWindow(SphereStarFrame& frame, const host::SampleFootprint* footprint) {
    constexpr double PI = 3.141592653589793;
    SampleWindow window;
    if (!footprint || !(footprint->solidAngle > 0.0))
        return window;
    const double across = std::max<host::Int32>(footprint->subSamplesAcross, 1);
    window.box = true;
    if (footprint->extentU > 0.0 && footprint->extentV > 0.0) {
        // A panorama's pixels are as tall everywhere; across they narrow towards the poles.
        frame.pixelAngle = PI * footprint->extentV * across;
        window.width = 2.0 * PI * footprint->extentU * host::math::sin(frame.polar) / frame.pixelAngle;
        window.height = 1.0 / across;
    } else {
        frame.pixelAngle = std::sqrt(footprint->solidAngle) * across;
        window.width = 1.0 / across;
        window.height = 1.0 / across;
    }
    window.lightScale = REFERENCE_PIXEL_SOLID_ANGLE / footprint->solidAngle;
    window.pixelLightScale = window.lightScale / (across * across);
    return window;
}

} // namespace nightdust::stars
