#include "render/sky_sphere/sphere_pass.h"

#include "render/shading_math.h"
#include "render/single_star.h"
#include "render/star_color.h"
#include "render/star_field/cell_hash.h"
#include "render/star_field/star_sum.h"
#include "render/star_intensity.h"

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
