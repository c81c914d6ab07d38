#pragma once

#include "render/star_field/lanes/lane_path.h"

namespace nightdust::lanes {

// The grading's gamma on the three channels of a colour at once: writes pow(channel[c], gamma) to out[c]
// for the lanes it can vouch for, with the bits host::math::pow gives, and returns a bit (1 << c) for
// each such lane; the others are left to the caller. Four lanes are read and written (the fourth repeats
// a channel). For a finite gamma other than 0 and 1.
using GammaLaneKernel = unsigned (*)(const double* channel, double gamma, double* out);

unsigned gammaLanesAvx2(const double* channel, double gamma, double* out);

// The kernel for a path, or null for the scalar one. AVX-512 brings nothing to three channels, and
// every processor that has it has AVX2.
GammaLaneKernel gammaKernel(LanePath path);

} // namespace nightdust::lanes
