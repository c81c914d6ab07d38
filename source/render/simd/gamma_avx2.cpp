// The grading's gamma on four lanes, built for AVX2 (this file alone: the module runs it only on
// processors that have it). Nothing here is shared with the rest of the module but plain data (the
// short way's tables).

#include "render/simd/avx2_vectors.h"
#include "render/simd/gamma_kernel.h"

namespace nightdust::lanes {

unsigned gammaLanesAvx2(double r, double g, double b, double gamma, double* out) {
    return gamma::shortWayPow(V(_mm256_set_pd(b, b, g, r)), gamma, out);
}

unsigned gammaGroupAvx2(const double* channels, int count, double gamma, double* out) {
    return gamma::groupPow<V>(channels, count, gamma, out);
}

} // namespace nightdust::lanes
