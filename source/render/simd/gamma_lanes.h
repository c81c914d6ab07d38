#pragma once

namespace nightdust::lanes {

// The grading's gamma on the three channels of a colour at once: writes pow(channel c, gamma) to out[c]
// for the channels it can vouch for, with the bits host::math::pow gives, and returns a bit (1 << c)
// for each; the others are left to the caller. out has room for four (the fourth means nothing). For a
// finite gamma other than 0 and 1. The channels come in registers: a vector read from three separate
// stores would wait for them.
using GammaLaneKernel = unsigned (*)(double r, double g, double b, double gamma, double* out);

unsigned gammaLanesAvx2(double r, double g, double b, double gamma, double* out);

// The same for the channels of up to eight colours at once (count channels, at most
// GAMMA_GROUP_CHANNELS): bit k of the answer vouches for out[k]. out has room for GAMMA_GROUP_CHANNELS.
// The colours' chains of work overlap, where one colour's three channels wait for theirs.
inline constexpr int GAMMA_GROUP_CHANNELS = 24;
using GammaGroupKernel = unsigned (*)(const double* channels, int count, double gamma, double* out);

unsigned gammaGroupAvx2(const double* channels, int count, double gamma, double* out);
unsigned gammaGroupAvx512(const double* channels, int count, double gamma, double* out);

} // namespace nightdust::lanes
