#include "host/maths/color_conversion.h"

#include <algorithm>
#include <cmath>

namespace host {

// Both conversions are part of the render result (grading, hue shifts), so each follows its fixed order
// of operations: a reordered expression changes the last bits of the colour.

namespace {

constexpr double LARGEST = 1.7976931348623157e308;

Color clampedToFinite(Color c) {
    const auto clamp = [](double x) { return std::clamp(x, -LARGEST, LARGEST); };
    return {clamp(c.r), clamp(c.g), clamp(c.b)};
}

} // namespace

Color rgbToHsv(Color rgb) {
    const double maxValue = std::max(std::max(rgb.r, rgb.g), rgb.b);
    const double minValue = std::min(std::min(rgb.r, rgb.g), rgb.b);
    if (maxValue <= 0.0)
        return {0.0, 0.0, 0.0};
    // Hue and saturation depend only on the ratios of the channels. When a channel is infinite, or the
    // spread of the channels is too large for a double, they come from a finite stand-in of nearly the
    // same ratios (infinite channels at the largest double, and all halved if the spread still
    // overflows); the value stays the colour's own.
    if (std::isinf(maxValue) || std::isinf(maxValue - minValue)) {
        Color standIn = clampedToFinite(rgb);
        const double spread = std::max(std::max(standIn.r, standIn.g), standIn.b) -
                              std::min(std::min(standIn.r, standIn.g), standIn.b);
        if (std::isinf(spread))
            standIn = {standIn.r * 0.5, standIn.g * 0.5, standIn.b * 0.5};
        const Color hsv = rgbToHsv(standIn);
        return {hsv.r, hsv.g, hsv.g < 0.001 ? minValue : maxValue};
    }
    const double s = 1.0 - minValue / maxValue;
    if (s < 0.001)
        return {0.0, 0.0, minValue};
    const double d = maxValue - minValue;
    // A zero spread cannot divide: its hue term counts as 0.
    const auto divided = [d](double x) { return d == 0.0 ? 0.0 : x / d; };
    double hue;
    if (rgb.r == maxValue)
        hue = divided(rgb.g - rgb.b);
    else if (rgb.g == maxValue)
        hue = divided(rgb.b - rgb.r) + 2.0;
    else
        hue = divided(rgb.r - rgb.g) + 4.0;
    hue = hue / 6.0;
    if (hue < 0.0)
        hue = hue + 1.0;
    return {hue, s, maxValue};
}

Color hsvToRgb(Color hsv) {
    const double v = hsv.b;
    const double s = hsv.g;
    if (s < 0.001)
        return {v, v, v};
    const double hue = hsv.r == 1.0 ? 0.0 : hsv.r;
    const double x = 6.0 * hue;
    // The sector stays a double: converting a huge or NaN hue to an integer would be undefined, and
    // any sector outside 0..5 takes the first branch anyway.
    const double i = std::floor(x);
    const double f = x - i;
    // An infinite value or saturation times an exact 0 is 0 (a channel at zero stays there), not NaN.
    const auto times = [](double a, double b) {
        return (a == 0.0 || b == 0.0) && (std::isinf(a) || std::isinf(b)) ? 0.0 : a * b;
    };
    const double p = times(v, 1.0 - s);
    const double q = times(v, 1.0 - times(f, s));
    const double t = times(v, 1.0 - times(1.0 - f, s));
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

} // namespace host
