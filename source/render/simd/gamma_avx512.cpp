// The grading's gamma of a group's channels on eight lanes, built for AVX-512 (this file alone: the
// module runs it only on processors that have it). A vector of eight holds twice the work of AVX2's in
// flight, where each pow is a long chain of dependent steps. Nothing here is shared with the rest of the
// module but plain data (the short way's tables).

#include "render/simd/avx512_vectors.h"
#include "render/simd/gamma_kernel.h"

namespace nightdust::lanes {

unsigned gammaGroupAvx512(const double* channels, int count, double gamma, double* out) {
    return gamma::groupPow<V>(channels, count, gamma, out);
}

} // namespace nightdust::lanes
