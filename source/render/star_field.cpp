#include "star_field.h"

#include "hue_shift.h"
#include "nightdust_ids.h"
#include "shading_math.h"
#include "star_profile.h"

#include <algorithm>

namespace nightdust {

namespace {

constexpr double COLUMN_HASH_FACTOR = 123.34;
constexpr double ROW_HASH_FACTOR = 456.21;
constexpr double SIZE_HASH_FACTOR = 345.32;
constexpr double VERTICAL_PLACE_FACTOR = 10.0;

// The hash of the cell at (column, row) for a layer seed: it decides whether the cell holds a star,
// where the star sits and, through a second hash, its size. Column and row are reals, so neighbouring
// samples agree on every cell.
double cellHash(double column, double row, double seed) {
    const double a = frac(column * COLUMN_HASH_FACTOR);
    const double b = frac(row * ROW_HASH_FACTOR);
    const double s = (a + seed) * a + (b + seed) * b;
    return frac((((s + seed) * s) + (b + seed) * b) * s);
}

double clampUnit(double x) {
    return std::min(1.0, std::max(0.0, x));
}

} // namespace

Color calcStarField(const RenderSnapshot& snapshot, Vector3 point, Int32 layer, bool lastPass) {
    const LayerRecord& L = snapshot.layers[layer];
    const double c0 = std::floor(point.x);
    const double r0 = std::floor(point.y);
    const double fx = (point.x - c0) - 0.5;
    const double fy = (point.y - r0) - 0.5;
    const double threshold = lastPass ? 1.0 - frac(L.density) : 0.0;

    Color sum;
    for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
            const double D = cellHash(c0 + j, r0 + i, L.seed);
            if (!(D > threshold))
                continue;
            const double F = L.noSizeVariation ? L.scale : frac(D * SIZE_HASH_FACTOR);
            const double flareWeight = smoothstep(0.8, 0.9, (F * L.scale) * 0.25);
            const Vector3 offset{(fx - j) - (D - 0.5), (fy - i) - (frac(D * VERTICAL_PLACE_FACTOR) - 0.5),
                                 0.0};
            bool inCore = false;
            const double intensity = calcStarProfile(snapshot, offset, flareWeight, layer, inCore);

            // The gradient was prepared once for the render; a failed preparation turns the pass
            // black as soon as it finds a star.
            if (!L.gradientReady)
                return Color{};
            const double position =
                L.colorMode == COLOR_MODE_SIZE_DEPENDENT ? smoothstep(0.25, 0.95, (F * L.scale) * 0.5) : D;
            const Color color = shiftHue(snapshot, host::calcGradientPixel(L.gradientData, position), layer);

            const double weight = zeroWinsProduct(intensity, F);
            sum.r = sum.r + zeroWinsProduct(color.r, weight);
            sum.g = sum.g + zeroWinsProduct(color.g, weight);
            sum.b = sum.b + zeroWinsProduct(color.b, weight);
        }
    }
    return Color{clampUnit(sum.r) * L.brightness, clampUnit(sum.g) * L.brightness,
                 clampUnit(sum.b) * L.brightness};
}

} // namespace nightdust
