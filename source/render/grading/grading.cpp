#include "render/grading/grading.h"

#include <host/maths/color_conversion.h>
#include <host/maths/portable_math.h>

#include <algorithm>
#include <cmath>

namespace nightdust {

namespace {

// ((c - 0.5) m + 0.5) + brightness. A contrast of 0 (m = 1) and a brightness of 0 (either sign) leave
// their steps out without changing a bit: times 1 is exact, and adding a zero to the sum before it is
// exact too, as that sum is never -0 (x + 0.5 is -0 for no x).
template <bool Contrast, bool Brightness>
Color contrastAndBrightness(Color color, double m, double brightness) {
    const auto channel = [m, brightness](double c) {
        double v = c - 0.5;
        if constexpr (Contrast)
            v = v * m;
        v = v + 0.5;
        if constexpr (Brightness)
            v = v + brightness;
        return v;
    };
    return Color{channel(color.r), channel(color.g), channel(color.b)};
}

// Each channel to the power gamma: the three together where the kernel can vouch for a channel's bits,
// one by one for the rest.
Color withGamma(const RenderSnapshot& snapshot, Color color, double gamma) {
    if (!snapshot.gammaLanes)
        return Color{host::math::pow(color.r, gamma), host::math::pow(color.g, gamma),
                     host::math::pow(color.b, gamma)};
    double out[4];
    const unsigned done = snapshot.gammaLanes(color.r, color.g, color.b, gamma, out);
    const double channel[3] = {color.r, color.g, color.b};
    for (int c = 0; c < 3; ++c)
        if (!(done & (1u << c)))
            out[c] = host::math::pow(channel[c], gamma);
    return Color{out[0], out[1], out[2]};
}

Color withContrastAndBrightness(const RenderSnapshot& snapshot, Color color) {
    const double m = 1.0 + snapshot.gradeContrast;
    const double brightness = snapshot.gradeBrightness;
    if (m != 1.0)
        return brightness != 0.0 ? contrastAndBrightness<true, true>(color, m, brightness)
                                 : contrastAndBrightness<true, false>(color, m, brightness);
    return brightness != 0.0 ? contrastAndBrightness<false, true>(color, m, brightness)
                             : contrastAndBrightness<false, false>(color, m, brightness);
}

Color withSaturation(const RenderSnapshot& snapshot, Color color) {
    Color hsv = host::rgbToHsv(color);
    hsv.g = std::min(1.0, std::max(0.0, hsv.g * snapshot.gradeSaturationFactor));
    return host::hsvToRgb(hsv);
}

// Each colour's channels to the power gamma, the channels of all of them together where the kernel
// can vouch for their bits.
void withGammas(const RenderSnapshot& snapshot, Color* colors, int count, double gamma) {
    if (!snapshot.gammaGroupLanes || count == 1) {
        for (int i = 0; i < count; ++i)
            colors[i] = withGamma(snapshot, colors[i], gamma);
        return;
    }
    // Only the first 3 count channels are read.
    double channels[lanes::GAMMA_GROUP_CHANNELS];
    for (int i = 0; i < count; ++i) {
        channels[3 * i] = colors[i].r;
        channels[3 * i + 1] = colors[i].g;
        channels[3 * i + 2] = colors[i].b;
    }
    double out[lanes::GAMMA_GROUP_CHANNELS];
    const unsigned done = snapshot.gammaGroupLanes(channels, 3 * count, gamma, out);
    for (int k = 0; k < 3 * count; ++k)
        if (!(done & (1u << k)))
            out[k] = host::math::pow(channels[k], gamma);
    for (int i = 0; i < count; ++i)
        colors[i] = Color{out[3 * i], out[3 * i + 1], out[3 * i + 2]};
}

} // namespace

Color gradeColor(const RenderSnapshot& snapshot, Color color) {
    color = withSaturation(snapshot, withContrastAndBrightness(snapshot, color));
    // pow(x, 1) is x for every x.
    const double gamma = snapshot.gradeGamma;
    if (gamma == 1.0)
        return color;
    return withGamma(snapshot, color, gamma);
}

void gradeColors(const RenderSnapshot& snapshot, Color* colors, int count) {
    if (count == 0)
        return;
    if (!snapshot.saturationLanes || count == 1) {
        for (int i = 0; i < count; ++i)
            colors[i] = withSaturation(snapshot, withContrastAndBrightness(snapshot, colors[i]));
    } else {
        // Lanes past the count hold black, which means nothing here.
        static_assert(GRADE_GROUP <= lanes::SATURATION_GROUP);
        alignas(64) double r[lanes::SATURATION_GROUP], g[lanes::SATURATION_GROUP], b[lanes::SATURATION_GROUP];
        for (int i = count; i < lanes::SATURATION_GROUP; ++i)
            r[i] = g[i] = b[i] = 0.0;
        for (int i = 0; i < count; ++i) {
            const Color c = withContrastAndBrightness(snapshot, colors[i]);
            r[i] = c.r;
            g[i] = c.g;
            b[i] = c.b;
        }
        const unsigned done = snapshot.saturationLanes(r, g, b, count, snapshot.gradeSaturationFactor);
        for (int i = 0; i < count; ++i)
            colors[i] =
                done >> i & 1u ? Color{r[i], g[i], b[i]} : withSaturation(snapshot, Color{r[i], g[i], b[i]});
    }
    const double gamma = snapshot.gradeGamma;
    if (gamma != 1.0)
        withGammas(snapshot, colors, count, gamma);
}

} // namespace nightdust
