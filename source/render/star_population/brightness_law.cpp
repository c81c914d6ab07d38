/*
 * Converts between uniform draws, magnitudes and light, by inverting the cumulative distribution
 * in closed form.
 */
#include "render/star_population/brightness_law.h"

#include <host/maths/portable_math.h>

namespace nightdust::stars {

namespace {
inline constexpr double LN10 = 2.302585092994046;
} // namespace

double magnitudeOfUniform(const BrightnessLaw& law, double u) {
    const double k = 0.4 * law.slope;
    const double bright = host::math::pow(10.0, k * law.brightMagnitude);
    const double faint = host::math::pow(10.0, k * law.faintMagnitude);
    // Interpolates in 10^(k m), where the cumulative count is linear. With slope 1 and limits -1.5
    // and 6.5, u = 0.5 gives about 199, hence magnitude 5.75.
    const double x = bright + u * (faint - bright);
    const double magnitude = host::math::log(x) / (LN10 * k);
    // Rounding may step a hair past a limit.
    if (magnitude < law.brightMagnitude)
        return law.brightMagnitude;
    if (magnitude > law.faintMagnitude)
        return law.faintMagnitude;
    return magnitude;
}

double lightOfMagnitude(double magnitude) {
    return MAGNITUDE_ZERO_LIGHT * host::math::pow(10.0, -0.4 * magnitude);
}

} // namespace nightdust::stars
