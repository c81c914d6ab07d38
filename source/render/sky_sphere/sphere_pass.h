#pragma once

#include "render/render_snapshot.h"
#include "render/sky_sphere/sphere_geometry.h"
#include "render/sky_sphere/sphere_store.h"
#include "render/star_field/pass_stars.h"
#include "render/star_field/sum_of_passes.h"
#include "render/support/unset_values.h"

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

// Where one pass of a star-field layer on the sphere finds the sample's stars: nowhere (a layer that
// culls by reach, whose stars cannot light the sample: `empty`), in the stored rows around `centre` (the
// stored row r0), or (centre null) in cells worked out as it goes.
struct SpherePassPlace {
    double r0 = 0.0;
    double threshold = 0.0;
    const SphereRowEntry* centre = nullptr;
    bool empty = false;
};

// The place of a pass with the layer's colour gradient, with the pass's stored rows when it has any.
inline SpherePassPlace spherePassPlace(const SphereCellStore& store, const RenderLayer& L, double zoom,
                                       double offset, bool lastPass, const SphereBlock* block,
                                       const SphereSample& sample) {
    SpherePassPlace place;
    const double py = zoom * sample.point.latitude + offset;
    place.r0 = std::floor(py);
    place.threshold = lastPass ? L.plan.lastPassThreshold : 0.0;
    if (!block || block->rows <= 0)
        return place;
    const double q = place.r0 - block->firstRow;
    // NaN fails these tests.
    if (!(q >= 1.0 && q <= block->rows - 2.0 && sample.point.longitude == sample.point.longitude &&
          sphereRowsAroundReady(store, L, *block, zoom, offset, q)))
        return place;
    place.centre = store.rows.data() + block->rowStart + static_cast<std::size_t>(q);
    const double n = place.centre->columns;
    // Most samples lie where no star of a layer that culls by reach can light them.
    if (L.plan.cullByReach && n > 0.0) {
        const double x = sample.point.longitude * n;
        const double c0 = std::floor(x);
        const double fx = (x - c0) - 0.5;
        const double fy = (py - place.r0) - 0.5;
        const std::size_t cell = place.centre->start + static_cast<std::size_t>(sphere::wrappedColumn(c0, n));
        const LitArea& lit = store.litAreas[cell];
        place.empty = !lit.own.holds(fx, fy) && !lit.neighbours.holds(fx, fy);
    }
    return place;
}

// One pass of a star-field layer on the sphere, with the pass's stored rows when it has any: the stars
// of the cells the sample visits (sphere::forEachVisitedCell), summed, clamped and scaled by the
// layer's brightness, as a flat pass.
inline Color sphereStarFieldPass(const SphereCellStore& store, const RenderLayer& L, double zoom,
                                 double offset, bool lastPass, const SphereBlock* block,
                                 SphereSample& sample) {
    if (!L.owned.gradientReady) {
        const double r0 = std::floor(zoom * sample.point.latitude + offset);
        return spherePassWithoutGradient(L, zoom, offset, r0, lastPass ? L.plan.lastPassThreshold : 0.0,
                                         sample);
    }
    const SpherePassPlace place = spherePassPlace(store, L, zoom, offset, lastPass, block, sample);
    if (place.empty)
        return L.plan.emptyPassColor;
    if (place.centre)
        return storedSpherePass(L, store, place.centre, zoom, place.threshold, sample);
    return computedSpherePass(L, zoom, offset, place.r0, place.threshold, sample);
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

// The stars a layer's last sample on the sphere laid out for the star kernel, kept through a block:
// neighbouring samples read the same cells most of the time, which are then laid out once. For each
// pass laid out: the pass, its stored row r0, and the sample's column in rows r0 - 1, r0 and r0 + 1.
struct SphereLaneStars {
    // Written before they are read (`passes` says how many).
    struct Pass {
        Int32 pass;
        const SphereRowEntry* centre;
        double column[3];
        bool operator==(const Pass& other) const {
            return pass == other.pass && centre == other.centre && column[0] == other.column[0] &&
                   column[1] == other.column[1] && column[2] == other.column[2];
        }
    };
    lanes::SphereStars stars;
    Pass laidOut[PLANNED_PASSES];
    int passes = -1; // -1: nothing laid out yet
};

// The same with the sphere's star kernel: the stars of the passes whose stored rows around the sample
// each have three columns or more worked out together, the other passes one by one. The same bits.
// For a layer of at most PLANNED_PASSES passes, with its colour gradient and stored blocks; `stars`
// keeps the stars laid out from the sample before (null: none kept).
// The passes laid out in `laidOut` (`taken` of them, pass thresholds in `threshold`) worked out by the
// kernel, into passes[k]: the cells laid out again unless `stars` holds them from the sample before;
// for a sample that keeps none, with room for them of its own.
void kernelPasses(const RenderSnapshot& snapshot, Int32 layer, const SphereLaneStars::Pass* laidOut,
                  const double* threshold, int taken, SphereSample& sample, SphereLaneStars& stars,
                  Color* passes);
void kernelPassesAlone(const RenderSnapshot& snapshot, Int32 layer, const SphereLaneStars::Pass* laidOut,
                       const double* threshold, int taken, SphereSample& sample, Color* passes);

inline Color sphereLaneLayerSum(const RenderSnapshot& snapshot, Int32 layer, SphereSample& sample,
                                SphereLaneStars* stars) {
    const RenderLayer L = snapshot.layer(layer);
    const SphereCellStore& store = snapshot.sphereCells;
    const SphereBlock* blocks = store.blocksOf(layer);
    const LayerPlan& plan = L.plan;
    // Written before they are read.
    Unfilled<Color, PLANNED_PASSES> passColors;
    Color* passes = passColors.at;
    SphereLaneStars::Pass laidOut[PLANNED_PASSES];
    double threshold[PLANNED_PASSES];
    int taken = 0;
    for (Int32 k = 0; k < plan.plannedPassesRun; ++k) {
        const double zoom = plan.passZoom[k];
        const double offset = plan.passOffset[k];
        const SpherePassPlace place =
            spherePassPlace(store, L, zoom, offset, k == plan.passCount - 1, &blocks[k], sample);
        if (place.empty) {
            passes[k] = plan.emptyPassColor;
        } else if (!place.centre) {
            passes[k] = computedSpherePass(L, zoom, offset, place.r0, place.threshold, sample);
        } else if (place.centre[-1].columns >= 3.0 && place.centre[0].columns >= 3.0 &&
                   place.centre[1].columns >= 3.0) {
            SphereLaneStars::Pass& pass = laidOut[taken];
            pass.pass = k;
            pass.centre = place.centre;
            for (int i = 0; i < 3; ++i)
                pass.column[i] = std::floor(sample.point.longitude * place.centre[i - 1].columns);
            threshold[taken] = place.threshold;
            ++taken;
        } else {
            passes[k] = storedSpherePass(L, store, place.centre, zoom, place.threshold, sample);
        }
    }
    if (taken > 0 && stars)
        kernelPasses(snapshot, layer, laidOut, threshold, taken, sample, *stars, passes);
    else if (taken > 0)
        kernelPassesAlone(snapshot, layer, laidOut, threshold, taken, sample, passes);
    Color sum;
    for (Int32 k = 0; k < plan.plannedPassesRun; ++k)
        sum = Color{sum.r + passes[k].r, sum.g + passes[k].g, sum.b + passes[k].b};
    return sum;
}

// The sum of star-field layer `layer` on the sphere, with the kernel where it can take the layer.
// `stars` keeps the stars laid out for it from the sample before (null for a sample alone, whose
// layers that cull by reach go star by star: most of their passes find no star, and laying out the
// few that do costs more than the kernel saves).
inline Color sphereLayerSum(const RenderSnapshot& snapshot, Int32 layer, SphereSample& sample,
                            SphereLaneStars* stars) {
    const RenderLayer L = snapshot.layer(layer);
    if (snapshot.sphereLanes && L.owned.gradientReady && L.plan.passCount <= PLANNED_PASSES &&
        snapshot.sphereCells.blocksOf(layer) && (stars || !L.plan.cullByReach))
        return sphereLaneLayerSum(snapshot, layer, sample, stars);
    return sphereStarFieldLayerSum(snapshot, layer, sample);
}

// The colour of single-star layer `layer` for a sample on the sphere, `w` its third texture
// coordinate: the star's offset is taken on the plane touching the sphere at its centre, in texture
// units as at the equator (half a turn is one unit), x east and y south. `inCore` is set on every call.
Color calcSphereSingleStar(const RenderSnapshot& snapshot, SphereSample& sample, double w, Int32 layer,
                           bool& inCore);

} // namespace nightdust
