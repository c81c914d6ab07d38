#include "star_field.h"

#include "nightdust_ids.h"
#include "shading_math.h"
#include "star_color.h"
#include "star_intensity.h"

#include <algorithm>
#include <cmath>

namespace nightdust {

namespace {

constexpr double COLUMN_HASH_FACTOR = 123.34;
constexpr double ROW_HASH_FACTOR = 456.21;
constexpr double SIZE_HASH_FACTOR = 345.32;
constexpr double VERTICAL_PLACE_FACTOR = 10.0;

// The cell hash D = frac((((s + seed) s) + (b + seed) b) s) with s = (a + seed) a + (b + seed) b,
// a = frac(column 123.34) and b = frac(row 456.21): it decides whether the cell holds a star, where the
// star sits and, through a second hash, its size. Column and row are reals, so neighbouring samples
// agree on every cell. The column's and the row's terms are shared by the cells of a column or row.
double columnTerm(double column, double seed) {
    const double a = frac(column * COLUMN_HASH_FACTOR);
    return (a + seed) * a;
}
double rowTerm(double row, double seed) {
    const double b = frac(row * ROW_HASH_FACTOR);
    return (b + seed) * b;
}
double cellHash(double columnTerm, double rowTerm, double seed) {
    const double s = columnTerm + rowTerm;
    return frac((((s + seed) * s) + rowTerm) * s);
}

double clampUnit(double x) {
    return std::min(1.0, std::max(0.0, x));
}

Color finished(Color sum, double brightness) {
    return Color{clampUnit(sum.r) * brightness, clampUnit(sum.g) * brightness, clampUnit(sum.b) * brightness};
}

// Without its colour gradient a pass turns black as soon as it finds a star; otherwise it is empty.
Color passWithoutGradient(const LayerRecord& L, double c0, double r0, double threshold) {
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            if (cellHash(columnTerm(c0 + j, L.seed), rowTerm(r0 + i, L.seed), L.seed) > threshold)
                return Color{};
    return finished(Color{}, L.brightness);
}

} // namespace

Color calcStarField(const RenderSnapshot& snapshot, Vector3 point, Int32 layer, bool lastPass) {
    const LayerRecord& L = snapshot.layers[layer];
    const LayerPlan& plan = L.plan;
    const double c0 = std::floor(point.x);
    const double r0 = std::floor(point.y);
    const double fx = (point.x - c0) - 0.5;
    const double fy = (point.y - r0) - 0.5;
    const double threshold = lastPass ? plan.lastPassThreshold : 0.0;
    if (!L.gradientReady)
        return passWithoutGradient(L, c0, r0, threshold);

    // The star of the cell j columns away lies at ox = (fx - j) - (D - 0.5) with D in [0, 1]: for
    // j = -1, ox >= (fx + 1) - 0.5, for j = 1, ox <= (fx - 1) + 0.5 (rows alike, with frac(10 D) in
    // [0, 1)). A neighbour whose every star lies beyond the reach cannot light the sample.
    int firstColumn = -1, lastColumn = 1, firstRow = -1, lastRow = 1;
    const double reach = plan.reach;
    const bool cull = plan.cullByReach;
    if (cull) {
        if ((fx - -1.0) - 0.5 > reach)
            firstColumn = 0;
        if ((fx - 1.0) + 0.5 < -reach)
            lastColumn = 0;
        if ((fy - -1.0) - 0.5 > reach)
            firstRow = 0;
        if ((fy - 1.0) + 0.5 < -reach)
            lastRow = 0;
    }

    const double seed = L.seed;
    double columnTerms[3];
    for (int j = firstColumn; j <= lastColumn; ++j)
        columnTerms[j + 1] = columnTerm(c0 + j, seed);

    const bool flaresAdd = plan.starFieldFlaresAdd;
    const bool sizeColors = L.colorMode == COLOR_MODE_SIZE_DEPENDENT;
    Color sum;
    for (int i = firstRow; i <= lastRow; ++i) {
        const double rowTermI = rowTerm(r0 + i, seed);
        for (int j = firstColumn; j <= lastColumn; ++j) {
            const double D = cellHash(columnTerms[j + 1], rowTermI, seed);
            if (!(D > threshold))
                continue;
            const double ox = (fx - j) - (D - 0.5);
            const double oy = (fy - i) - (frac(D * VERTICAL_PLACE_FACTOR) - 0.5);
            if (cull && (std::fabs(ox) > reach || std::fabs(oy) > reach))
                continue;
            const double F = L.noSizeVariation ? L.scale : frac(D * SIZE_HASH_FACTOR);
            const double flareWeight =
                plan.starFlareWeightNeeded ? smoothstep(0.8, 0.9, (F * L.scale) * 0.25) : 0.0;
            bool inCore = false;
            const double intensity = starIntensity(L, ox, oy, 0.0, flareWeight, flaresAdd, inCore);

            const double weight = zeroWinsProduct(intensity, F);
            // Its colour times 0 would add an exact 0.
            if (weight == 0.0 && plan.zeroWeightAddsNothing)
                continue;
            const double position = sizeColors ? smoothstep(0.25, 0.95, (F * L.scale) * 0.5) : D;
            const Color color = starColor(L, position);
            sum.r = sum.r + zeroWinsProduct(color.r, weight);
            sum.g = sum.g + zeroWinsProduct(color.g, weight);
            sum.b = sum.b + zeroWinsProduct(color.b, weight);
        }
    }
    return finished(sum, L.brightness);
}

} // namespace nightdust
