// The grading's saturation step on four lanes, built for AVX2 (this file alone: the module runs it only
// on processors that have it).

#include "render/simd/avx2_vectors.h"
#include "render/simd/saturation_kernel.h"

namespace nightdust::lanes {

unsigned saturationLanesAvx2(double* red, double* green, double* blue, int count, double factor) {
    return hsv::saturationGroup<V>(red, green, blue, count, factor);
}

} // namespace nightdust::lanes
