#include "star_field.h"

#include "cell_hash.h"
#include "nightdust_ids.h"
#include "shading_math.h"
#include "star_color.h"
#include "star_field_passes.h"
#include "star_intensity.h"

#include <algorithm>
#include <cmath>

namespace nightdust {

namespace {

double clampUnit(double x) {
    return std::min(1.0, std::max(0.0, x));
}

Color finished(Color sum, double brightness) {
    return Color{clampUnit(sum.r) * brightness, clampUnit(sum.g) * brightness, clampUnit(sum.b) * brightness};
}

// The cells around the sample worked out as the pass goes: every cell but its colour, which only a
// star of weight other than 0 needs.
class ComputedCells {
public:
    ComputedCells(const LayerRecord& layer, double c0, double r0) : layer_(layer) {
        const double seed = layer.seed;
        double columnTerms[3], rowTerms[3];
        for (int k = 0; k < 3; ++k) {
            columnTerms[k] = columnTerm(c0 + (k - 1), seed);
            rowTerms[k] = rowTerm(r0 + (k - 1), seed);
        }
        for (int n = 0; n < 9; ++n) {
            StarCell& cell = cells_[n];
            cell.hash = cellHash(columnTerms[n % 3], rowTerms[n / 3], seed);
            cell.placeX = starPlaceX(cell.hash);
            cell.placeY = starPlaceY(cell.hash);
            cell.size = starSize(layer, cell.hash);
            cell.flareWeight = starFlareWeight(layer, cell.size);
        }
    }
    const StarCell& at(int i, int j) const { return cells_[(i + 1) * 3 + (j + 1)]; }
    Color colorOf(const StarCell& cell) const {
        return starColor(layer_, starGradientPosition(layer_, cell.hash, cell.size));
    }

private:
    const LayerRecord& layer_;
    StarCell cells_[9];
};

// The cells around the sample as render start stored them.
class StoredCells {
public:
    StoredCells(const StarCell* centre, std::size_t stride) : centre_(centre), stride_(stride) {}
    const StarCell& at(int i, int j) const {
        return centre_[static_cast<std::ptrdiff_t>(i) * static_cast<std::ptrdiff_t>(stride_) + j];
    }
    static Color colorOf(const StarCell& cell) { return cell.color; }

private:
    const StarCell* centre_;
    std::size_t stride_;
};

// One star's share of the pass: its colour times its weight (intensity times size value), added to the
// sum. A star of weight exactly 0 adds exactly 0 when its colour cannot be NaN; its colour is not
// looked up then.
template <typename Cells>
void addStar(const LayerRecord& L, const Cells& cells, const StarCell& cell, double intensity, Color& sum) {
    const double weight = zeroWinsProduct(intensity, cell.size);
    if (weight == 0.0 && L.plan.zeroWeightAddsNothing)
        return;
    const Color color = cells.colorOf(cell);
    sum.r = sum.r + zeroWinsProduct(color.r, weight);
    sum.g = sum.g + zeroWinsProduct(color.g, weight);
    sum.b = sum.b + zeroWinsProduct(color.b, weight);
}

// The stars of the cells within reach of the sample (see LayerPlan::cullByReach). The star of the cell
// j columns away lies at ox = (fx - j) - (D - 0.5) with D in [0, 1]: for j = -1, ox >= (fx + 1) - 0.5,
// for j = 1, ox <= (fx - 1) + 0.5 (rows alike, with frac(10 D) in [0, 1)). A neighbour whose every
// star lies beyond the reach cannot light the sample, nor can a star found beyond it.
template <typename Cells>
Color nearStars(const LayerRecord& L, const Cells& cells, double fx, double fy, double threshold) {
    const double reach = L.plan.reach;
    const int firstColumn = (fx - -1.0) - 0.5 > reach ? 0 : -1;
    const int lastColumn = (fx - 1.0) + 0.5 < -reach ? 0 : 1;
    const int firstRow = (fy - -1.0) - 0.5 > reach ? 0 : -1;
    const int lastRow = (fy - 1.0) + 0.5 < -reach ? 0 : 1;
    Color sum;
    for (int i = firstRow; i <= lastRow; ++i) {
        for (int j = firstColumn; j <= lastColumn; ++j) {
            const StarCell& cell = cells.at(i, j);
            if (!(cell.hash > threshold))
                continue;
            const double ox = (fx - j) - cell.placeX;
            const double oy = (fy - i) - cell.placeY;
            if (std::fabs(ox) > reach || std::fabs(oy) > reach)
                continue;
            bool inCore = false;
            const double intensity =
                starIntensity(L, ox, oy, 0.0, cell.flareWeight, L.plan.starFieldFlaresAdd, inCore);
            addStar(L, cells, cell, intensity, sum);
        }
    }
    return sum;
}

// The stars of all nine cells. Their offsets, distances and core ratios are worked out first, without
// branches, so that the square roots and divisions of the nine stars overlap.
template <typename Cells>
Color allStars(const LayerRecord& L, const Cells& cells, double fx, double fy, double threshold) {
    const StarCell* star[9];
    double ox[9], oy[9], distance[9], ratio[9];
    const double column[3] = {fx - -1.0, fx - 0.0, fx - 1.0};
    const double row[3] = {fy - -1.0, fy - 0.0, fy - 1.0};
    for (int n = 0; n < 9; ++n) {
        star[n] = &cells.at(n / 3 - 1, n % 3 - 1);
        ox[n] = column[n % 3] - star[n]->placeX;
        oy[n] = row[n / 3] - star[n]->placeY;
        distance[n] = starDistance(ox[n], oy[n], 0.0);
        ratio[n] = coreRatio(distance[n]);
    }
    const bool flaresAdd = L.plan.starFieldFlaresAdd;
    Color sum;
    for (int n = 0; n < 9; ++n) {
        if (!(star[n]->hash > threshold))
            continue;
        bool inCore = false;
        const double intensity = starIntensityAt(L, ox[n], oy[n], 0.0, distance[n], ratio[n],
                                                 star[n]->flareWeight, flaresAdd, inCore);
        addStar(L, cells, *star[n], intensity, sum);
    }
    return sum;
}

template <typename Cells>
Color stars(const LayerRecord& L, const Cells& cells, double fx, double fy, double threshold) {
    return L.plan.cullByReach ? nearStars(L, cells, fx, fy, threshold)
                              : allStars(L, cells, fx, fy, threshold);
}

// Without its colour gradient a pass turns black as soon as it finds a star; otherwise it is empty.
[[gnu::noinline]] Color passWithoutGradient(const LayerRecord& L, double c0, double r0, double threshold) {
    const ComputedCells cells(L, c0, r0);
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            if (cells.at(i, j).hash > threshold)
                return Color{};
    return finished(Color{}, L.brightness);
}

// A pass whose cells were not stored (outside the texture's square, or beyond the store's size).
[[gnu::noinline]] Color computedPass(const LayerRecord& L, double c0, double r0, double fx, double fy,
                                     double threshold) {
    return finished(stars(L, ComputedCells(L, c0, r0), fx, fy, threshold), L.brightness);
}

// The index in the cell store of the stored cell (c0, r0) of the block, or -1 when the block does not
// hold it and all its neighbours.
std::ptrdiff_t storedCentre(const CellBlock& block, double c0, double r0) {
    const double column = c0 - block.firstColumn;
    const double row = r0 - block.firstRow;
    if (!(column >= 1.0 && column <= block.columns - 2.0 && row >= 1.0 && row <= block.rows - 2.0))
        return -1;
    return static_cast<std::ptrdiff_t>(
        block.start + static_cast<std::size_t>(row) * static_cast<std::size_t>(block.columns) +
        static_cast<std::size_t>(column));
}

// One pass at the pass point (px, py) (its third component takes no part).
inline Color pass(const RenderSnapshot& snapshot, const LayerRecord& L, double px, double py, bool lastPass,
                  const CellBlock* block) {
    const double c0 = std::floor(px);
    const double r0 = std::floor(py);
    const double fx = (px - c0) - 0.5;
    const double fy = (py - r0) - 0.5;
    const double threshold = lastPass ? L.plan.lastPassThreshold : 0.0;
    if (!L.gradientReady)
        return passWithoutGradient(L, c0, r0, threshold);
    if (block && block->columns > 0) {
        const std::ptrdiff_t centre = storedCentre(*block, c0, r0);
        if (centre >= 0) {
            // Most samples lie where no star of a layer that culls by reach can light them.
            if (L.plan.cullByReach) {
                const LitArea& lit = snapshot.litAreas[static_cast<std::size_t>(centre)];
                if (!lit.own.holds(fx, fy) && !lit.neighbours.holds(fx, fy))
                    return L.plan.emptyPassColor;
            }
            const StoredCells cells(snapshot.starCells.data() + centre,
                                    static_cast<std::size_t>(block->columns));
            return finished(stars(L, cells, fx, fy, threshold), L.brightness);
        }
    }
    return computedPass(L, c0, r0, fx, fy, threshold);
}

} // namespace

Color calcStarFieldPass(const RenderSnapshot& snapshot, Vector3 point, Int32 layer, bool lastPass,
                        const CellBlock* block) {
    return pass(snapshot, snapshot.layers[layer], point.x, point.y, lastPass, block);
}

Color calcStarField(const RenderSnapshot& snapshot, Vector3 point, Int32 layer, bool lastPass) {
    // Any stored block that holds the point's cells will do: a cell is the same in every pass.
    const LayerPlan& plan = snapshot.layers[layer].plan;
    const double c0 = std::floor(point.x);
    const double r0 = std::floor(point.y);
    for (const CellBlock& block : plan.cellBlocks)
        if (block.columns > 0 && storedCentre(block, c0, r0) >= 0)
            return calcStarFieldPass(snapshot, point, layer, lastPass, &block);
    return calcStarFieldPass(snapshot, point, layer, lastPass, nullptr);
}

Color starFieldLayerSum(const RenderSnapshot& snapshot, Int32 layer, Vector3 centred) {
    const LayerRecord& L = snapshot.layers[layer];
    const LayerPlan& plan = L.plan;
    Color sum;
    const auto addPass = [&](double zoom, double offset, bool lastPass, const CellBlock* block) {
        // The pass point is (Z x' + o, Z y' + o, Z z' + o); its third component takes no part.
        const Color c =
            pass(snapshot, L, zoom * centred.x + offset, zoom * centred.y + offset, lastPass, block);
        sum = Color{sum.r + c.r, sum.g + c.g, sum.b + c.b};
    };
    // An empty last pass adds an exact 0, which leaves the sum as it is (it is never -0).
    const Int32 count = plan.passCount;
    if (count <= PLANNED_PASSES) {
        const Int32 passes = plan.skipLastPass ? count - 1 : count;
        for (Int32 k = 0; k < passes; ++k)
            addPass(plan.passZoom[k], plan.passOffset[k], k == count - 1, &plan.cellBlocks[k]);
    } else {
        forEachStarFieldPass(L, [&](double, double zoom, double offset, bool lastPass) {
            if (!(lastPass && plan.skipLastPass))
                addPass(zoom, offset, lastPass, nullptr);
        });
    }
    return sum;
}

} // namespace nightdust
