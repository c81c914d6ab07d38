/*
 * Turns a star's temperature into a linear RGB colour of luminance 1. makeStarColorTable does the
 * costly part up front: for each temperature it sums the blackbody spectrum against the observer
 * curves, converts the sum to RGB, balances it against the white point and applies the saturation.
 * colorOfTemperature then only blends two neighbouring entries, so it needs a table that
 * makeStarColorTable has filled.
 */
#include "render/star_population/blackbody_color.h"

#include "render/star_population/portable_functions.h"

#include <algorithm>

namespace nightdust::stars {

namespace {

// A Gaussian lobe with different widths either side of its peak.
double lobe(double wavelength, double peak, double widthBelow, double widthAbove) {
    const double t = (wavelength - peak) / (wavelength < peak ? widthBelow : widthAbove);
    return portableExp(-0.5 * t * t);
}

// Planck's second radiation constant hc/k, in nanometre kelvin.
inline constexpr double SECOND_RADIATION_CONSTANT = 1.438776877e7;
inline constexpr double SHORTEST = 360.0;
inline constexpr double LONGEST = 830.0;
inline constexpr double STEP = 5.0;
// Both ends count: (830 - 360) / 5 + 1 = 95 samples.
inline constexpr int WAVELENGTHS = static_cast<int>((LONGEST - SHORTEST) / STEP) + 1;

// The observer at each wavelength of the sum, worked out once for all the temperatures of a table.
using ObserverSamples = std::array<Xyz, WAVELENGTHS>;

ObserverSamples sampleObserver() {
    ObserverSamples samples{};
    for (int i = 0; i < WAVELENGTHS; ++i)
        samples[i] = colorMatching(SHORTEST + i * STEP);
    return samples;
}

// The sum leaves out the step width and Planck's constant factor, so only the ratios between x, y
// and z carry meaning; unitLuminance later cancels the scale.
Xyz integrateBlackbody(const ObserverSamples& observer, double temperature) {
    Xyz sum{0.0, 0.0, 0.0};
    for (int i = 0; i < WAVELENGTHS; ++i) {
        const double w = SHORTEST + i * STEP;
        // lambda^-5 / (e^(c2 / lambda T) - 1), with lambda in micrometres to keep it near 1.
        const double micrometres = w * 1e-3;
        const double fifth = micrometres * micrometres * micrometres * micrometres * micrometres;
        const double radiance =
            1.0 / (fifth * (portableExp(SECOND_RADIATION_CONSTANT / (w * temperature)) - 1.0));
        sum.x += radiance * observer[i].x;
        sum.y += radiance * observer[i].y;
        sum.z += radiance * observer[i].z;
    }
    return sum;
}

// A colour outside the sRGB gamut comes out of the matrix with negative channels, which are cut to
// 0 here.
StarRgb nonNegative(StarRgb c) {
    return {std::max(c.r, 0.0), std::max(c.g, 0.0), std::max(c.b, 0.0)};
}

// Divides by the luminance, so the colour passed in must not be black.
StarRgb unitLuminance(StarRgb c) {
    const double y = luminanceOf(c);
    return {c.r / y, c.g / y, c.b / y};
}

StarRgb balancedColor(const ObserverSamples& observer, double temperature, StarRgb white, double saturation) {
    const StarRgb raw = nonNegative(linearSrgbOfXyz(integrateBlackbody(observer, temperature)));
    // At the white point's own temperature the three ratios are equal, which makes the balanced
    // colour neutral.
    const StarRgb balanced = unitLuminance({raw.r / white.r, raw.g / white.g, raw.b / white.b});
    // White has luminance 1 too, so the blend keeps it.
    const StarRgb saturated{1.0 + saturation * (balanced.r - 1.0), 1.0 + saturation * (balanced.g - 1.0),
                            1.0 + saturation * (balanced.b - 1.0)};
    // A saturation above 1 can push a channel below 0: a balanced 0.4 at saturation 2 becomes 1 +
    // 2 * (0.4 - 1) = -0.2. Cutting it to 0 changes the luminance, hence the second scaling.
    return unitLuminance(nonNegative(saturated));
}

} // namespace

Xyz colorMatching(double wavelength) {
    const double w = wavelength;
    return {1.056 * lobe(w, 599.8, 37.9, 31.0) + 0.362 * lobe(w, 442.0, 16.0, 26.7) -
                0.065 * lobe(w, 501.1, 20.4, 26.2),
            0.821 * lobe(w, 568.8, 46.9, 40.5) + 0.286 * lobe(w, 530.9, 16.3, 31.1),
            1.217 * lobe(w, 437.0, 11.8, 36.0) + 0.681 * lobe(w, 459.0, 26.0, 13.8)};
}

Xyz blackbodyXyz(double temperature) {
    return integrateBlackbody(sampleObserver(), temperature);
}

StarRgb linearSrgbOfXyz(Xyz c) {
    return {3.2406 * c.x - 1.5372 * c.y - 0.4986 * c.z, -0.9689 * c.x + 1.8758 * c.y + 0.0415 * c.z,
            0.0557 * c.x - 0.2040 * c.y + 1.0570 * c.z};
}

StarColorTable makeStarColorTable(const StarColorSettings& settings) {
    StarColorTable table{};
    table.logCoolest = host::math::log(COLOR_TABLE_COOLEST);
    // The entries are evenly spaced in log temperature, with one interval fewer than entries, so
    // that the first is the coolest and the last the hottest.
    table.logStep = (host::math::log(COLOR_TABLE_HOTTEST) - table.logCoolest) / (COLOR_TABLE_SIZE - 1);
    const ObserverSamples observer = sampleObserver();
    const StarRgb white =
        unitLuminance(nonNegative(linearSrgbOfXyz(integrateBlackbody(observer, settings.whitePoint))));
    for (int i = 0; i < COLOR_TABLE_SIZE; ++i) {
        const double temperature = portableExp(table.logCoolest + i * table.logStep);
        table.colors[i] = balancedColor(observer, temperature, white, settings.saturation);
    }
    return table;
}

StarRgb colorOfTemperature(const StarColorTable& table, double temperature) {
    const double position = (host::math::log(temperature) - table.logCoolest) / table.logStep;
    // Written as a negated test so that a NaN position also ends here rather than reaching the
    // integer conversion below.
    if (!(position > 0.0))
        return table.colors.front();
    if (position >= COLOR_TABLE_SIZE - 1)
        return table.colors.back();
    // The position is now above 0 and below the last index, so i + 1 stays inside the table.
    // Position 3.25 gives entry 3 plus a quarter of the way to entry 4.
    const int i = static_cast<int>(position);
    const double t = position - i;
    const StarRgb a = table.colors[i];
    const StarRgb b = table.colors[i + 1];
    return {a.r + t * (b.r - a.r), a.g + t * (b.g - a.g), a.b + t * (b.b - a.b)};
}

} // namespace nightdust::stars
