#include "color_conversion.h"

#include <algorithm>
#include <cmath>

namespace host {

// Both conversions are part of the render result (grading, hue shifts), so each follows its fixed order
// of operations: a reordered expression changes the last bits of the colour.

Color rgbToHsv(Color rgb) {
    const double maxValue = std::max(std::max(rgb.r, rgb.g), rgb.b);
    const double minValue = std::min(std::min(rgb.r, rgb.g), rgb.b);
    if (maxValue <= 0.0)
        return {0.0, 0.0, 0.0};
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
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - f * s);
    const double t = v * (1.0 - (1.0 - f) * s);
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
