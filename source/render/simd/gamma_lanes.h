#pragma once

namespace nightdust::lanes {

// The grading's gamma on the three channels of a colour at once: writes pow(channel c, gamma) to out[c]
// for the channels it can vouch for, with the bits host::math::pow gives, and returns a bit (1 << c)
// for each; the others are left to the caller. out has room for four (the fourth means nothing). For a
// finite gamma other than 0 and 1. The channels come in registers: a vector read from three separate
// stores would wait for them.
using GammaLaneKernel = unsigned (*)(double r, double g, double b, double gamma, double* out);

unsigned gammaLanesAvx2(double r, double g, double b, double gamma, double* out);

} // namespace nightdust::lanes
