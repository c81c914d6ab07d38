/*
 * Grades one colour in a fixed order: contrast about mid-grey with brightness added, then
 * saturation in HSV, then a power curve on each channel.
 */
#include "grading.h"

#include <host/color_conversion.h>
#include <host/portable_math.h>

#include <algorithm>
#include <cmath>

namespace nightdust {

namespace {

double contrastAndBrightness(double c, double m, double brightness) {
    return ((c - 0.5) * m + 0.5) + brightness;
}

} // namespace

Color gradeColor(const RenderSnapshot& snapshot, Color color) {
    // With a contrast of 0.5, a channel of 0.7 becomes 0.2 * 1.5 + 0.5 = 0.8.
    const double m = 1.0 + snapshot.gradeContrast;
    const double brightness = snapshot.gradeBrightness;
    color =
        Color{contrastAndBrightness(color.r, m, brightness), contrastAndBrightness(color.g, m, brightness),
              contrastAndBrightness(color.b, m, brightness)};

    Color hsv = host::rgbToHsv(color);
    // A NaN product becomes 0, as std::max keeps its first argument.
    hsv.g = std::min(1.0, std::max(0.0, hsv.g * snapshot.gradeSaturationFactor));
    color = host::hsvToRgb(hsv);

    const double gamma = snapshot.gradeGamma;
    return Color{host::math::pow(color.r, gamma), host::math::pow(color.g, gamma),
                 host::math::pow(color.b, gamma)};
}

} // namespace nightdust
