/*
 * Works on the magnitude and puts the sign back at the end, so one curve serves both halves of the
 * range.
 */
#include "app/export/display_colour.h"

#include <cmath>

namespace nightdust::app {

double linearFromDisplay(double c) {
    const double magnitude = std::fabs(c);
    const double linear = magnitude <= 0.04045 ? magnitude / 12.92
                          : magnitude <= 1.0   ? std::pow((magnitude + 0.055) / 1.055, 2.4)
                                               : magnitude;
    return c < 0.0 ? -linear : (std::isnan(c) ? c : linear);
}

} // namespace nightdust::app
