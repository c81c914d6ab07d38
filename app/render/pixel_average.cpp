/*
 * Turns a pixel's samples into the one value its row holds, for pixels that resolvePixel does not
 * settle inline. resolveMixedPixel averages either the display values or their light through
 * meanOf, and finished brings light into the form the rows hold. The averaging itself is chosen by
 * name in sampleAveragingNamed.
 */
#include "app/render/pixel_average.h"

#include "app/render/display_colour.h"
#include "app/system/app_errors.h"

#include <cstring>

namespace nightdust::app {

namespace {

host::Color lightOf(const host::Color& display) {
    return host::Color{linearFromDisplay(display.r), linearFromDisplay(display.g),
                       linearFromDisplay(display.b)};
}

host::Color displayOf(const host::Color& light) {
    return host::Color{displayFromLinear(light.r), displayFromLinear(light.g), displayFromLinear(light.b)};
}

// The sum in the grid's order divided by the count; one sample is its own mean (a division by 1 changes
// no bit).
template <typename Value> host::Color meanOf(const host::Color* samples, int count, Value value) {
    // Floating-point sums depend on their order, so keeping the grid's order keeps the result the
    // same to the bit.
    host::Color sum;
    for (int k = 0; k < count; ++k) {
        const host::Color c = value(samples[k]);
        sum.r += c.r;
        sum.g += c.g;
        sum.b += c.b;
    }
    if (count == 1)
        return sum;
    const double divisor = static_cast<double>(count);
    return host::Color{sum.r / divisor, sum.g / divisor, sum.b / divisor};
}

bool allEqual(const host::Color* samples, int count) {
    // Compares bits, not values: 0.0 and -0.0 differ, while NaNs with the same bits are equal.
    for (int k = 1; k < count; ++k)
        if (std::memcmp(&samples[k], &samples[0], sizeof(host::Color)) != 0)
            return false;
    return true;
}

// Light out as the rows hold it: tone mapped and encoded for display values, as it is otherwise.
host::Color finished(const host::Color& light, const PixelResolve& how) {
    // A tone map has no effect on rows that hold light.
    if (how.values == PixelValues::Light)
        return light;
    if (how.toneMap == ToneMap::None)
        return displayOf(light);
    return displayOf(host::Color{toneMapped(how.toneMap, light.r), toneMapped(how.toneMap, light.g),
                                 toneMapped(how.toneMap, light.b)});
}

} // namespace

host::Color resolveMixedPixel(const host::Color* samples, int count, const PixelResolve& how) {
    // The one case where display values can be returned without passing through light.
    const bool plainDisplay = how.values == PixelValues::Display && how.toneMap == ToneMap::None;
    if (how.averaging == SampleAveraging::Display) {
        const host::Color mean = meanOf(samples, count, [](const host::Color& c) { return c; });
        return plainDisplay ? mean : finished(lightOf(mean), how);
    }
    // Skipping the mean avoids the rounding of adding up and dividing equal samples.
    if (allEqual(samples, count))
        return plainDisplay ? samples[0] : finished(lightOf(samples[0]), how);
    return finished(meanOf(samples, count, lightOf), how);
}

SampleAveraging sampleAveragingNamed(const std::string& name) {
    if (name == "linear")
        return SampleAveraging::Linear;
    if (name == "display")
        return SampleAveraging::Display;
    throw UsageError("--average '" + name + "': unknown averaging; use linear or display");
}

} // namespace nightdust::app
