#pragma once

// A star's magnitude from a truncated power law in light, and its light in the document's linear units.

#include "render/star_population/population_settings.h"

namespace nightdust::stars {

// The light of a magnitude-0 star, in the document's linear units: the sum over the pixels of its
// image at the reference resolution (a 4096 x 2048 panorama's equator; the renderer scales it by the
// pixel's solid angle, render/stars/stars_plan.h), so a star whose light falls in one such pixel gives
// that pixel this value. A star at the default
// faint limit (6.5) gives 0.25, one at the bright limit (-1.5) about 400: the brightest stars stand far
// above white for an engine's bloom to catch, the faintest are barely there.
inline constexpr double MAGNITUDE_ZERO_LIGHT = 100.0;

// The magnitude for a uniform u in [0, 1): u = 0 gives the bright limit, u -> 1 the faint one, and
// N(> light) is proportional to light^-slope between them. In magnitudes light^-slope is
// 10^(0.4 slope m), so the inverse of the truncated law is linear in that.
double magnitudeOfUniform(const BrightnessLaw& law, double u);

// 10^(-0.4 m) times the magnitude-0 light.
double lightOfMagnitude(double magnitude);

} // namespace nightdust::stars
