#pragma once

namespace nightdust::lanes {

// The grading's saturation step on up to SATURATION_GROUP colours at once (colour k in r[k], g[k], b[k],
// k below count; the arrays have room for SATURATION_GROUP and hold black past the count): to HSV, the
// saturation times `factor` and clamped to [0, 1], and back to RGB, with the arithmetic of the host's
// conversions, in place. Returns a bit (1 << k) for each colour it did: those whose channels and their
// spread are finite; the others are left as they were, for the caller.
inline constexpr int SATURATION_GROUP = 8;
using SaturationLaneKernel = unsigned (*)(double* r, double* g, double* b, int count, double factor);

unsigned saturationLanesAvx2(double* r, double* g, double* b, int count, double factor);
unsigned saturationLanesAvx512(double* r, double* g, double* b, int count, double factor);

} // namespace nightdust::lanes
