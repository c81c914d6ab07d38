#include "app/render/display_colour.h"

#include <cmath>

namespace nightdust::app {

double linearFromDisplay(double c) {
    const double magnitude = std::fabs(c);
    const double linear = magnitude <= 0.04045 ? magnitude / 12.92
                          : magnitude <= 1.0   ? std::pow((magnitude + 0.055) / 1.055, 2.4)
                                               : magnitude;
    return c < 0.0 ? -linear : (std::isnan(c) ? c : linear);
}

double displayFromLinear(double l) {
    const double magnitude = std::fabs(l);
    // The straight piece ends where the decoding's does (0.04045 / 12.92, a hair above the standard's
    // 0.0031308), so that each piece undoes its own.
    const double display = magnitude <= 0.04045 / 12.92 ? magnitude * 12.92
                           : magnitude <= 1.0           ? 1.055 * std::pow(magnitude, 1.0 / 2.4) - 0.055
                                                        : magnitude;
    return l < 0.0 ? -display : (std::isnan(l) ? l : display);
}

} // namespace nightdust::app
