/*
 * Hands out the AVX2 gamma kernel for a vector path the processor can run, otherwise null.
 */
#include "render/simd/gamma_lanes.h"

namespace nightdust::lanes {

GammaLaneKernel gammaKernel(LanePath path) {
#if defined(NIGHTDUST_X86_LANES)
    if (path != LanePath::Scalar && lanePathAvailable(LanePath::Avx2))
        return gammaLanesAvx2;
#else
    (void)path;
#endif
    return nullptr;
}

} // namespace nightdust::lanes
