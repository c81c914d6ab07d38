#pragma once

#include <host/core/types.h>
#include <host/maths/portable_math.h>

#include <cmath>

// Layers compose in display values; a layer whose values are light enters through the inverse of the
// export's curve: the sRGB encoding up to 1, proportional above it, odd about 0. A float export, which
// decodes, then holds a lone star's light as it was drawn.
namespace nightdust::stars {

inline double linearOfDisplay(double c) {
    const double magnitude = std::fabs(c);
    const double linear = magnitude <= 0.04045 ? magnitude / 12.92
                          : magnitude <= 1.0   ? host::math::pow((magnitude + 0.055) / 1.055, 2.4)
                                               : magnitude;
    return c < 0.0 ? -linear : linear;
}

inline double displayOfLinear(double l) {
    const double magnitude = std::fabs(l);
    const double display = magnitude <= 0.04045 / 12.92 ? magnitude * 12.92
                           : magnitude <= 1.0 ? 1.055 * host::math::pow(magnitude, 1.0 / 2.4) - 0.055
                                              : magnitude;
    return l < 0.0 ? -display : display;
}

// A display colour with light added to it.
inline host::Color withLightAdded(host::Color display, host::Color light) {
    return host::Color{displayOfLinear(linearOfDisplay(display.r) + light.r),
                       displayOfLinear(linearOfDisplay(display.g) + light.g),
                       displayOfLinear(linearOfDisplay(display.b) + light.b)};
}

} // namespace nightdust::stars
