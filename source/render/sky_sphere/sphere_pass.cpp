#include "render/sky_sphere/sphere_pass.h"

#include "render/single_stars/single_star.h"
#include "render/star_field/cell_hash.h"
#include "render/star_field/star_share.h"
#include "render/star_light/shading_math.h"
#include "render/star_light/star_color.h"
#include "render/star_light/star_intensity.h"
#include "render/support/unset_values.h"

#include <algorithm>
#include <cmath>

namespace nightdust {

namespace {

// The rows around the sample with their cells worked out as the pass visits them: every cell but its
// colour, which only a star of weight other than 0 needs.
class ComputedSphereCells {
public:
    ComputedSphereCells(const RenderLayer& layer, double zoom, double offset, double r0)
        : layer_(layer), zoom_(zoom), offset_(offset), r0_(r0) {
        for (int i = 0; i < 3; ++i)
            columns_[i] = sphere::rowColumns(r0 + (i - 1), zoom, offset);
    }
    double columns(int i) const { return columns_[i + 1]; }
    SphereCell at(int i, double column) const {
        return sphereCellAt(layer_, column, r0_ + i, columns_[i + 1], zoom_, offset_);
    }
    Color colorOf(const SphereCell& cell) const {
        return starColor(layer_, starGradientPosition(layer_, cell.cell.hash, cell.cell.size));
    }

private:
    const RenderLayer& layer_;
    double zoom_, offset_, r0_;
    double columns_[3];
};

// The rows around the sample as render start stored them.
class StoredSphereCells {
public:
    StoredSphereCells(const SphereCellStore& store, const SphereRowEntry* centre)
        : cells_(store.cells.data()), centre_(centre) {}
    double columns(int i) const { return centre_[i].columns; }
    const SphereCell& at(int i, double column) const {
        return cells_[centre_[i].start + static_cast<std::size_t>(column)];
    }
    static Color colorOf(const SphereCell& cell) { return cell.cell.color; }

private:
    const SphereCell* cells_;
    const SphereRowEntry* centre_;
};

// The stars of the visited cells: each star there on this pass and in front of the sample adds its
// colour times its weight (intensity times size value). A layer that culls by reach leaves out the
// stars beyond it, whose intensity is exactly 0; a star of weight exactly 0 adds exactly 0 when its
// colour cannot be NaN, and its colour is not looked up then.
template <typename Cells>
Color sphereStars(const RenderLayer& L, const Cells& cells, double zoom, double threshold,
                  SphereSample& sample) {
    const double cellsPerRadian = zoom / sphere::PI;
    const bool cull = L.plan.cullByReach;
    const double reach = L.plan.reach;
    Color sum;
    sphere::forEachVisitedCell(
        sample.point.longitude, [&](int i) { return cells.columns(i); },
        [&](int i, double column) {
            const auto& cell = cells.at(i, column);
            if (!(cell.cell.hash > threshold))
                return;
            const sphere::TangentOffset t = sphere::tangentOffset(sample.direction(), cell.direction);
            if (!t.inFront)
                return;
            const double x = t.east * cellsPerRadian;
            const double y = t.north * cellsPerRadian;
            if (cull && (std::fabs(x) > reach || std::fabs(y) > reach))
                return;
            const double d = starDistance(x, y, 0.0);
            bool inCore = false;
            const double intensity = starIntensityAt(L, x, y, 0.0, d, coreRatio(d), cell.cell.flareWeight,
                                                     L.plan.starFieldFlaresAdd, inCore);
            addStar(
                L, intensity, cell.cell.size, [&] { return cells.colorOf(cell); }, sum);
        });
    return sum;
}

} // namespace

Color spherePassWithoutGradient(const RenderLayer& L, double zoom, double offset, double r0, double threshold,
                                SphereSample& sample) {
    const ComputedSphereCells cells(L, zoom, offset, r0);
    bool found = false;
    sphere::forEachVisitedCell(
        sample.point.longitude, [&](int i) { return cells.columns(i); },
        [&](int i, double column) {
            if (found)
                return;
            const SphereCell cell = cells.at(i, column);
            found = cell.cell.hash > threshold &&
                    sphere::tangentOffset(sample.direction(), cell.direction).inFront;
        });
    return found ? Color{} : finishedPass(Color{}, L.settings.brightness);
}

Color computedSpherePass(const RenderLayer& L, double zoom, double offset, double r0, double threshold,
                         SphereSample& sample) {
    return finishedPass(sphereStars(L, ComputedSphereCells(L, zoom, offset, r0), zoom, threshold, sample),
                        L.settings.brightness);
}

Color storedSpherePass(const RenderLayer& L, const SphereCellStore& store, const SphereRowEntry* centre,
                       double zoom, double threshold, SphereSample& sample) {
    return finishedPass(sphereStars(L, StoredSphereCells(store, centre), zoom, threshold, sample),
                        L.settings.brightness);
}

namespace {

// Lays out the nine stars of pass `pass` (its stored rows around the sample each of three columns or
// more), from lane `first` on, in the order the pass visits them.
void layOutPassStars(const SphereCellStore& store, const SphereLaneStars::Pass& pass, double threshold,
                     double cellsPerRadian, int first, lanes::SphereStars& stars) {
    int lane = first;
    for (int i = -1; i <= 1; ++i) {
        const SphereRowEntry& row = pass.centre[i];
        for (int j = -1; j <= 1; ++j, ++lane) {
            const double column = sphere::wrappedColumn(pass.column[i + 1] + j, row.columns);
            const SphereCell& cell = store.cells[row.start + static_cast<std::size_t>(column)];
            stars.value[lanes::CELL_HASH][lane] = cell.cell.hash;
            stars.value[lanes::CELL_SIZE][lane] = cell.cell.size;
            stars.value[lanes::CELL_FLARE_WEIGHT][lane] = cell.cell.flareWeight;
            stars.value[lanes::CELL_RED][lane] = cell.cell.color.r;
            stars.value[lanes::CELL_GREEN][lane] = cell.cell.color.g;
            stars.value[lanes::CELL_BLUE][lane] = cell.cell.color.b;
            stars.direction[0][lane] = cell.direction.cosLon;
            stars.direction[1][lane] = cell.direction.sinLon;
            stars.direction[2][lane] = cell.direction.cosLat;
            stars.direction[3][lane] = cell.direction.sinLat;
            stars.threshold[lane] = threshold;
            stars.cellsPerRadian[lane] = cellsPerRadian;
        }
    }
}

// Fills the lanes from `count` up to a whole number of the widest vectors with stars no pass has.
void padStars(int count, lanes::SphereStars& stars) {
    constexpr int WIDEST = 8;
    stars.count = (count + WIDEST - 1) / WIDEST * WIDEST;
    for (int lane = count; lane < stars.count; ++lane) {
        for (const int v : {lanes::CELL_HASH, lanes::CELL_SIZE, lanes::CELL_FLARE_WEIGHT, lanes::CELL_RED,
                            lanes::CELL_GREEN, lanes::CELL_BLUE})
            stars.value[v][lane] = 0.0;
        for (int d = 0; d < 4; ++d)
            stars.direction[d][lane] = 1.0;
        stars.threshold[lane] = 2.0; // above every cell hash
        stars.cellsPerRadian[lane] = 0.0;
    }
}

} // namespace

void kernelPasses(const RenderSnapshot& snapshot, Int32 layer, const SphereLaneStars::Pass* laidOut,
                  const double* threshold, int taken, SphereSample& sample, SphereLaneStars& stars,
                  Color* passes) {
    const RenderLayer L = snapshot.layer(layer);
    bool same = stars.passes == taken;
    for (int t = 0; same && t < taken; ++t)
        same = stars.laidOut[t] == laidOut[t];
    if (!same) {
        for (int t = 0; t < taken; ++t) {
            const Int32 k = laidOut[t].pass;
            layOutPassStars(snapshot.sphereCells, laidOut[t], threshold[t], L.plan.passZoom[k] / sphere::PI,
                            9 * t, stars.stars);
            stars.laidOut[t] = laidOut[t];
        }
        padStars(9 * taken, stars.stars);
        stars.passes = taken;
    }
    const sphere::Direction& d = sample.direction();
    const double direction[4] = {d.cosLon, d.sinLon, d.cosLat, d.sinLat};
    alignas(64) double red[lanes::LANE_CAPACITY];
    alignas(64) double green[lanes::LANE_CAPACITY];
    alignas(64) double blue[lanes::LANE_CAPACITY];
    snapshot.sphereLanes(L.plan.stars, direction, L.plan.reach, L.plan.cullByReach, stars.stars, red, green,
                         blue);
    // Each pass's stars summed in the order the pass visits them; a star that adds nothing adds +0,
    // which leaves the sum (never -0) as it is.
    for (int t = 0; t < taken; ++t) {
        Color sum;
        for (int n = 9 * t; n < 9 * t + 9; ++n)
            sum = Color{sum.r + red[n], sum.g + green[n], sum.b + blue[n]};
        passes[laidOut[t].pass] = finishedPass(sum, L.settings.brightness);
    }
}

void kernelPassesAlone(const RenderSnapshot& snapshot, Int32 layer, const SphereLaneStars::Pass* laidOut,
                       const double* threshold, int taken, SphereSample& sample, Color* passes) {
    SphereLaneStars stars;
    kernelPasses(snapshot, layer, laidOut, threshold, taken, sample, stars, passes);
}

Color calcSphereSingleStar(const RenderSnapshot& snapshot, SphereSample& sample, double w, Int32 layer,
                           bool& inCore) {
    const RenderLayer L = snapshot.layer(layer);
    const LayerPlan& plan = L.plan;
    inCore = false;
    if (!plan.singleStarDrawn)
        return Color{};
    // A star on the far half of the sphere lights nothing here.
    const sphere::TangentOffset t = sphere::tangentOffset(sample.direction(), plan.singleStarDirection);
    if (!t.inFront)
        return Color{};
    const double k = plan.singleStarScale;
    const double ox = k * (t.east / sphere::PI);
    const double oy = k * -(t.north / sphere::PI);
    const double oz = k * w;
    const double intensity =
        starIntensity(L, ox, oy, oz, plan.singleStarFlareWeight, plan.singleStarFlaresAdd, inCore);
    return singleStarLight(L, intensity);
}

} // namespace nightdust
