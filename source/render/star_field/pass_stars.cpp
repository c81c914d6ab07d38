#include "render/star_field/pass_stars.h"

#include "nightdust_ids.h"
#include "render/star_field/cell_hash.h"
#include "render/star_field/star_share.h"
#include "render/star_light/shading_math.h"
#include "render/star_light/star_color.h"
#include "render/star_light/star_intensity.h"

#include <algorithm>
#include <cmath>

namespace nightdust {

namespace {

// The cells around the sample worked out as the pass goes: every cell but its colour, which only a
// star of weight other than 0 needs.
class ComputedCells {
public:
    ComputedCells(const RenderLayer& layer, double c0, double r0) : layer_(layer) {
        const double seed = layer.settings.seed;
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
    const RenderLayer& layer_;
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

// The stars of the cells within reach of the sample (see LayerPlan::cullByReach). The star of the cell
// j columns away lies at ox = (fx - j) - (D - 0.5) with D in [0, 1]: for j = -1, ox >= (fx + 1) - 0.5,
// for j = 1, ox <= (fx - 1) + 0.5 (rows alike, with frac(10 D) in [0, 1)). A neighbour whose every
// star lies beyond the reach cannot light the sample, nor can a star found beyond it.
template <typename Cells>
Color nearStars(const RenderLayer& L, const Cells& cells, double fx, double fy, double threshold) {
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
            addStar(
                L, intensity, cell.size, [&] { return cells.colorOf(cell); }, sum);
        }
    }
    return sum;
}

// The stars of all nine cells. Their offsets, distances and core ratios are worked out first, without
// branches, so that the square roots and divisions of the nine stars overlap.
template <typename Cells>
Color allStars(const RenderLayer& L, const Cells& cells, double fx, double fy, double threshold) {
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
        addStar(
            L, intensity, star[n]->size, [&] { return cells.colorOf(*star[n]); }, sum);
    }
    return sum;
}

template <typename Cells>
Color starsOfPass(const RenderLayer& L, const Cells& cells, double fx, double fy, double threshold) {
    return L.plan.cullByReach ? nearStars(L, cells, fx, fy, threshold)
                              : allStars(L, cells, fx, fy, threshold);
}

} // namespace

Color passWithoutGradient(const RenderLayer& L, double c0, double r0, double threshold) {
    const ComputedCells cells(L, c0, r0);
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            if (cells.at(i, j).hash > threshold)
                return Color{};
    return finishedPass(Color{}, L.settings.brightness);
}

Color computedPass(const RenderLayer& L, double c0, double r0, double fx, double fy, double threshold) {
    return finishedPass(starsOfPass(L, ComputedCells(L, c0, r0), fx, fy, threshold), L.settings.brightness);
}

Color storedPass(const RenderLayer& L, const StarCell* centre, std::size_t stride, double fx, double fy,
                 double threshold) {
    const StoredCells cells(centre, stride);
    return finishedPass(starsOfPass(L, cells, fx, fy, threshold), L.settings.brightness);
}

} // namespace nightdust
