/*
 * Computes a star-field texture directly for a narrow set of scenes, as a comparison for the full
 * renderer. yardstickScene checks the settings, refuses what the sampling code does not cover, and
 * works out what is constant per render; yardstickRender then calls yardstickSample per pixel,
 * which sums the star passes, adds the background and grades the result. The texture benchmark
 * compares the pixels byte for byte with the module's, so the order and grouping of the
 * floating-point operations must be kept even where algebra would allow a shorter form.
 */
#include "yardstick.h"

#include "nightdust_ids.h"

#include <host/maths/portable_math.h>
#include <host/nodes/gradient.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace nightdust::bench {

namespace {

// Rounds down rather than towards zero, so negative cell coordinates hash like positive ones:
// -0.25 gives 0.75.
double frac(double x) {
    return x - std::floor(x);
}

// Zero times infinity gives 0 instead of NaN, while a NaN operand still comes through. pass needs
// this because a sample exactly on a star's centre has an infinite g.
double zeroWins(double a, double b) {
    const double product = a * b;
    return product != product && a == a && b == b ? 0.0 : product;
}

// Returns hue, saturation and value in r, g and b. {0.2, 0.6, 0.4} has maximum 0.6 and spread 0.4,
// so hue is (0.2 / 0.4 + 2) / 6 = 0.4167 and saturation 0.667. A negative minimum gives a
// saturation above 1, which grade clamps.
host::Color hsv(host::Color c) {
    const double maxValue = std::max(std::max(c.r, c.g), c.b);
    const double minValue = std::min(std::min(c.r, c.g), c.b);
    if (maxValue <= 0.0)
        return {0.0, 0.0, 0.0};
    const double s = 1.0 - minValue / maxValue;
    if (s < 0.001)
        return {0.0, 0.0, minValue};
    const double d = maxValue - minValue;
    const auto divided = [d](double x) { return d == 0.0 ? 0.0 : x / d; };
    double hue = c.r == maxValue   ? divided(c.g - c.b)
                 : c.g == maxValue ? divided(c.b - c.r) + 2.0
                                   : divided(c.r - c.g) + 4.0;
    hue = hue / 6.0;
    // Red largest with more blue than green gives a negative hue: {0.6, 0.2, 0.4} yields -0.0833,
    // wrapped to 0.9167.
    if (hue < 0.0)
        hue = hue + 1.0;
    return {hue, s, maxValue};
}

// Inverse of hsv: the whole part of six times the hue picks the sector, the rest blends within it.
// Hue 0.4167 gives x = 2.5, sector 2, and so {p, v, t}. A hue of exactly 1 counts as 0, and the
// last return serves sector 0.
host::Color rgb(host::Color c) {
    const double v = c.b, s = c.g;
    if (s < 0.001)
        return {v, v, v};
    const double x = 6.0 * (c.r == 1.0 ? 0.0 : c.r);
    const double i = std::floor(x);
    const double f = x - i;
    const double p = v * (1.0 - s), q = v * (1.0 - f * s), t = v * (1.0 - (1.0 - f) * s);
    if (i == 1.0)
        return {q, v, p};
    if (i == 2.0)
        return {p, v, t};
    if (i == 3.0)
        return {p, q, v};
    if (i == 4.0)
        return {t, p, v};
    if (i == 5.0)
        return {v, p, q};
    return {v, t, p};
}

host::Color grade(const YardstickScene& scene, host::Color c) {
    // Contrast pivots on 0.5: with a contrast of 0.5, a channel of 0.7 becomes 0.2 * 1.5 + 0.5 =
    // 0.8 before brightness is added.
    const double m = 1.0 + scene.gradeContrast;
    const auto contrast = [&](double x) { return ((x - 0.5) * m + 0.5) + scene.gradeBrightness; };
    host::Color h = hsv({contrast(c.r), contrast(c.g), contrast(c.b)});
    // The upper clamp keeps v * (1 - s) from going negative, so the powers below get no negative
    // base from it.
    h.g = std::min(1.0, std::max(0.0, h.g * scene.gradeSaturationFactor));
    const host::Color g = rgb(h);
    return {host::math::pow(g.r, scene.gradeGamma), host::math::pow(g.g, scene.gradeGamma),
            host::math::pow(g.b, scene.gradeGamma)};
}

// Needs at least one knot, sorted by position. Positions before the first or after the last knot
// take that knot's colour, so a single knot never reaches the search below.
host::Color gradientAt(const std::vector<YardstickScene::Knot>& knots, double position) {
    const double x = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
    if (x <= knots.front().position)
        return knots.front().color;
    if (x >= knots.back().position)
        return knots.back().color;
    // Stops at the first knot strictly right of x, which exists because x lies below the last
    // position. The divisor is therefore above zero even with duplicates: for knots at 0, 0.5, 0.5
    // and 1, x = 0.5 falls between the third and fourth.
    std::size_t right = 1;
    while (!(x < knots[right].position))
        ++right;
    const YardstickScene::Knot& a = knots[right - 1];
    const YardstickScene::Knot& b = knots[right];
    double t = (x - a.position) / (b.position - a.position);
    if (!(t >= 0.0))
        t = 0.0;
    else if (t > 1.0)
        t = 1.0;
    if (a.biasExponent != 0.0)
        t = host::math::pow(t, a.biasExponent);
    // Interpolation 2 eases in and out (0.25 becomes 0.15625), 5 holds the left knot's colour up
    // to the next knot, and the others blend linearly.
    const double s = a.interpolation == 2 ? t * t * (3.0 - 2.0 * t) : a.interpolation == 5 ? 0.0 : t;
    return {(1.0 - s) * a.color.r + s * b.color.r, (1.0 - s) * a.color.g + s * b.color.g,
            (1.0 - s) * a.color.b + s * b.color.b};
}

// Beyond this distance from its centre a star without glow and flares adds nothing (its core radius is
// 0.025), and every star of a neighbour cell lies at least (fx + 1) - 0.5 (or alike) away.
constexpr double REACH = 0.03;

// Sums the stars near one point of a grid with one candidate star per unit cell. The hash D
// decides whether the star exists and also sets its position, size and colour.
host::Color pass(const YardstickScene& scene, double px, double py, double threshold) {
    const double c0 = std::floor(px), r0 = std::floor(py);
    const double fx = (px - c0) - 0.5, fy = (py - r0) - 0.5;
    // A neighbour cell is visited only when the point is close enough to the shared edge. At fx =
    // 0.2 only the own column is searched; at fx = 0.48 the right neighbour is 0.02 away, within
    // REACH, and joins in.
    const int firstColumn = (fx - -1.0) - 0.5 > REACH ? 0 : -1;
    const int lastColumn = (fx - 1.0) + 0.5 < -REACH ? 0 : 1;
    const int firstRow = (fy - -1.0) - 0.5 > REACH ? 0 : -1;
    const int lastRow = (fy - 1.0) + 0.5 < -REACH ? 0 : 1;
    const double seed = scene.seed;
    host::Color sum;
    for (int i = firstRow; i <= lastRow; ++i) {
        const double b = frac((r0 + i) * 456.21);
        const double rowTerm = (b + seed) * b;
        for (int j = firstColumn; j <= lastColumn; ++j) {
            const double a = frac((c0 + j) * 123.34);
            const double s = (a + seed) * a + rowTerm;
            const double D = frac((((s + seed) * s) + rowTerm) * s);
            // A threshold of 0.7 keeps about 30% of the cells; 0 drops only a hash of exactly 0.
            // The negated test also drops NaN.
            if (!(D > threshold))
                continue;
            // For D = 0.73 the star sits 0.23 right of its cell's centre and, from frac(7.3), 0.2
            // below it on the y axis.
            const double ox = (fx - j) - (D - 0.5);
            const double oy = (fy - i) - (frac(D * 10.0) - 0.5);
            if (std::fabs(ox) > REACH || std::fabs(oy) > REACH)
                continue;
            // g is at least 2 up to a distance of 0.025, and infinite at the centre.
            const double g = 0.05 / std::sqrt((oy * oy + ox * ox) + 0.0 * 0.0);
            if (!(g >= 2.0))
                continue; // outside the core: intensity 0, weight 0
            const double F = scene.noSizeVariation ? scene.scale : frac(D * 345.32);
            const double weight = zeroWins(g, F);
            if (weight == 0.0)
                continue;
            const host::Color c = gradientAt(scene.knots, D);
            sum.r = sum.r + zeroWins(c.r, weight);
            sum.g = sum.g + zeroWins(c.g, weight);
            sum.b = sum.b + zeroWins(c.b, weight);
        }
    }
    // Clamping comes before brightness, so overlapping stars saturate at 1 and an infinite sum
    // becomes 1, while the result may still exceed 1.
    const auto finish = [&](double x) { return std::min(1.0, std::max(0.0, x)) * scene.brightness; };
    return {finish(sum.r), finish(sum.g), finish(sum.b)};
}

// Compares bits because == would also accept -0.0.
bool isPositiveZero(double x) {
    return std::bit_cast<std::uint64_t>(x) == 0;
}

} // namespace

// Returns nothing at the first setting the sampling code does not cover, with the reason in
// whyNot; on success whyNot is left untouched.
std::optional<YardstickScene> yardstickScene(const host::SettingsContainer& data, std::string& whyNot) {
    YardstickScene scene;
    const auto refuse = [&whyNot](const char* why) {
        whyNot = why;
        return std::nullopt;
    };
    if (data.getInt32(EXTRA_LAYER_COUNT, 0) >= 1)
        return refuse("extra layers");
    if (!data.getBool(LAYER_USE) || data.getInt32(LAYER_MODE) != MODE_STAR_FIELD)
        return refuse("layer 0 is not a used star field");
    if (data.getReal(LAYER_GLOW) != 0.0 || data.getInt32(LAYER_SHOW_FLARES) != FLARES_NEVER)
        return refuse("glow or flares");
    if (data.getReal(LAYER_HUE_SHIFT) > 0.0 || data.getInt32(LAYER_COLOR_MODE) != COLOR_MODE_RANDOM)
        return refuse("hue shift or size-dependent colours");
    if (data.getRawLink(LAYER_MASK).uid != 0)
        return refuse("a mask");
    if (data.getInt32(ASPECT_MODE) != ASPECT_MODE_CUSTOM)
        return refuse("aspect from the render settings");

    const auto* background = static_cast<const host::Gradient*>(
        data.getCustomData(BACKGROUND_GRADIENT, host::CUSTOMDATATYPE_GRADIENT));
    // yardstickSample adds the background as one constant colour, which holds only for a single
    // knot.
    if (!background || background->sortedKnots().size() != 1)
        return refuse("a background other than one knot");
    const host::GradientKnot& only = background->sortedKnots().front();
    scene.background = {only.color.r * only.brightness, only.color.g * only.brightness,
                        only.color.b * only.brightness};

    const auto* stars = static_cast<const host::Gradient*>(
        data.getCustomData(LAYER_COLOR_GRADIENT, host::CUSTOMDATATYPE_GRADIENT));
    if (!stars || stars->sortedKnots().empty())
        return refuse("no star gradient");
    for (const host::GradientKnot& k : stars->sortedKnots()) {
        const double bias = k.bias;
        // The exponent moves the halfway blend to the bias: 0.25 gives 0.5, and 0.25 to the power
        // 0.5 is 0.5. Zero marks knots that need no power, including a bias of 0.5.
        const double exponent =
            bias > 0.0 && bias < 1.0 && bias != 0.5 ? host::math::log(0.5) / host::math::log(bias) : 0.0;
        scene.knots.push_back({k.position,
                               {k.color.r * k.brightness, k.color.g * k.brightness, k.color.b * k.brightness},
                               exponent,
                               k.interpolation});
        // pass skips stars of zero weight, but a NaN colour times 0 would still be NaN.
        if (!(k.color.r * k.brightness >= 0.0 && k.color.g * k.brightness >= 0.0 &&
              k.color.b * k.brightness >= 0.0))
            return refuse("star colours that are negative or NaN");
    }

    scene.aspect = data.getReal(ASPECT_RATIO);
    scene.seed = data.getReal(LAYER_SEED);
    scene.brightness = data.getReal(LAYER_BRIGHTNESS);
    scene.noSizeVariation = data.getBool(LAYER_NO_SIZE_VARIATION);
    scene.scale = std::max(0.01, data.getReal(LAYER_SCALE));
    const double density = data.getReal(LAYER_DENSITY);
    // Written as a negation so that NaN is refused too; the upper bound limits the passes to 64.
    if (!(density >= 0.0 && density < 64.0) || !std::isfinite(scene.brightness))
        return refuse("a density or brightness out of the yardstick's range");
    // One pass per whole unit of density and one for the fraction: 2.3 gives 3 passes, the last
    // with threshold 0.7.
    const int count = static_cast<int>(std::floor(density)) + 1;
    const double base = (1.0 / scene.scale) * 20.0;
    const double step = 1.0 / count;
    double t = 0.0;
    for (int k = 0; k < count; ++k) {
        const double f = scene.noSizeVariation ? 0.5 : frac(t * 12.85);
        // Zoom runs from base at f = 0 to 0.5 at f = 1; with scale 1, base is 20 and f = 0.5 gives
        // 10.25.
        scene.passZoom.push_back((0.5 - base) * f + base);
        scene.passOffset.push_back(t * 453.2);
        // Added up rather than computed as k * step, since the two can round differently.
        t = t + step;
    }
    scene.lastPassThreshold = 1.0 - frac(density);
    // No cell hash exceeds a threshold of 1: such a last pass adds an exact 0.
    if (scene.lastPassThreshold >= 1.0) {
        scene.passZoom.pop_back();
        scene.passOffset.pop_back();
    }

    scene.gradeContrast = data.getReal(GRADE_CONTRAST);
    scene.gradeBrightness = data.getReal(GRADE_BRIGHTNESS);
    const double saturation = data.getReal(GRADE_SATURATION) + 1.0;
    scene.gradeSaturationFactor = (saturation * saturation) * saturation;
    scene.gradeGamma = data.getReal(GRADE_GAMMA);
    // Has to follow the grade fields above, which grade reads.
    scene.gradedBlack = grade(scene, host::Color{});
    return scene;
}

host::Color yardstickSample(const YardstickScene& scene, double u, double v) {
    const double x = (u - 0.5) * scene.aspect;
    const double y = -(v - 0.5);
    const std::size_t passes = scene.passZoom.size();
    // Counts a dropped last pass again, so that no full pass takes its threshold: at density 2,
    // two passes remain, count is 3, and both use 0.
    const std::size_t count = scene.lastPassThreshold >= 1.0 ? passes + 1 : passes;
    host::Color S;
    for (std::size_t k = 0; k < passes; ++k) {
        const double Z = scene.passZoom[k], o = scene.passOffset[k];
        const host::Color c =
            pass(scene, Z * x + o, Z * y + o, k + 1 == count ? scene.lastPassThreshold : 0.0);
        S = {S.r + c.r, S.g + c.g, S.b + c.b};
    }
    const host::Color T{scene.background.r + S.r, scene.background.g + S.g, scene.background.b + S.b};
    // Empty sky over a black background reuses the stored result and saves the three powers.
    if (isPositiveZero(T.r) && isPositiveZero(T.g) && isPositiveZero(T.b))
        return scene.gradedBlack;
    return grade(scene, T);
}

// Writes width * height pixels from the top row down, sampled at pixel centres; the caller
// provides the room.
void yardstickRender(const YardstickScene& scene, int width, int height, host::Color* pixels) {
    for (int y = 0; y < height; ++y) {
        const double v = (y + 0.5) / height;
        for (int x = 0; x < width; ++x) {
            const host::Color c = yardstickSample(scene, (x + 0.5) / width, v);
            // A pixel is the mean of its one sub-sample, as the standalone host forms it.
            *pixels++ = host::Color{(0.0 + c.r) / 1.0, (0.0 + c.g) / 1.0, (0.0 + c.b) / 1.0};
        }
    }
}

} // namespace nightdust::bench
