#pragma once

#include "render/render_snapshot.h"
#include "render/sky_sphere/sphere_geometry.h"
#include "render/sky_sphere/sphere_store.h"
#include "render/star_field/pass_stars.h"
#include "render/star_field/pass_sum.h"

#include <cmath>
#include <cstddef>

namespace nightdust {

// A sample on the sky sphere: its place, and its direction, worked out when a star first needs it
// (most samples of a sky without glow never do).
class SphereSample {
public:
    explicit SphereSample(sphere::SpherePoint point) : point(point) {}
    const sphere::Direction& direction() {
        if (!ready_) {
            direction_ = sphere::directionOf(point.longitude, point.latitude);
            ready_ = true;
        }
        return direction_;
    }

    const sphere::SpherePoint point;

private:
    sphere::Direction direction_;
    bool ready_ = false;
};

// A pass on the sphere whose sample lies in row r0: without the layer's colour gradient, with its cells
// worked out, or with the stored rows around `centre` (the stored row r0).
Color spherePassWithoutGradient(const RenderLayer& layer, double zoom, double offset, double r0,
                                double threshold, SphereSample& sample);
Color computedSpherePass(const RenderLayer& layer, double zoom, double offset, double r0, double threshold,
                         SphereSample& sample);
Color storedSpherePass(const RenderLayer& layer, const SphereCellStore& store, const SphereRowEntry* centre,
                       double zoom, double threshold, SphereSample& sample);

// One pass of a star-field layer on the sphere, with the pass's stored rows when it has any: the stars
// of the cells the sample visits (sphere::forEachVisitedCell), summed, clamped and scaled by the
// layer's brightness, as a flat pass.
inline Color sphereStarFieldPass(const SphereCellStore& store, const RenderLayer& L, double zoom,
                                 double offset, bool lastPass, const SphereBlock* block,
                                 SphereSample& sample) {
    const double py = zoom * sample.point.latitude + offset;
    const double r0 = std::floor(py);
    const double threshold = lastPass ? L.plan.lastPassThreshold : 0.0;
    if (!L.owned.gradientReady)
        return spherePassWithoutGradient(L, zoom, offset, r0, threshold, sample);
    if (block && block->rows > 0) {
        const double q = r0 - block->firstRow;
        // NaN fails these tests.
        if (q >= 1.0 && q <= block->rows - 2.0 && sample.point.longitude == sample.point.longitude &&
            sphereRowsAroundReady(store, L, *block, zoom, offset, q)) {
            const SphereRowEntry* centre = store.rows.data() + block->rowStart + static_cast<std::size_t>(q);
            const double n = centre->columns;
            // Most samples lie where no star of a layer that culls by reach can light them.
            if (L.plan.cullByReach && n > 0.0) {
                const double x = sample.point.longitude * n;
                const double c0 = std::floor(x);
                const double fx = (x - c0) - 0.5;
                const double fy = (py - r0) - 0.5;
                const std::size_t cell =
                    centre->start + static_cast<std::size_t>(sphere::wrappedColumn(c0, n));
                const LitArea& lit = store.litAreas[cell];
                if (!lit.own.holds(fx, fy) && !lit.neighbours.holds(fx, fy))
                    return L.plan.emptyPassColor;
            }
            return storedSpherePass(L, store, centre, zoom, threshold, sample);
        }
    }
    return computedSpherePass(L, zoom, offset, r0, threshold, sample);
}

// The sum of every density pass of star-field layer `layer` on the sphere.
inline Color sphereStarFieldLayerSum(const RenderSnapshot& snapshot, Int32 layer, SphereSample& sample) {
    const RenderLayer L = snapshot.layer(layer);
    return sumOfPasses(L, snapshot.sphereCells.blocksOf(layer), snapshot.cancelled,
                       [&](double zoom, double offset, bool lastPass, const SphereBlock* block) {
                           return sphereStarFieldPass(snapshot.sphereCells, L, zoom, offset, lastPass, block,
                                                      sample);
                       });
}

// The colour of single-star layer `layer` for a sample on the sphere, `w` its third texture
// coordinate: the star's offset is taken on the plane touching the sphere at its centre, in texture
// units as at the equator (half a turn is one unit), x east and y south. `inCore` is set on every call.
Color calcSphereSingleStar(const RenderSnapshot& snapshot, SphereSample& sample, double w, Int32 layer,
                           bool& inCore);

} // namespace nightdust
