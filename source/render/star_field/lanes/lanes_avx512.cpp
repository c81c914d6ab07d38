// The star kernel on eight stars at once, built for AVX-512 (this file alone: the module runs it only
// on processors that have it). Nothing here is shared with the rest of the module but plain data, so
// no function built for AVX-512 can stand in for one of the module's own.

#include "render/simd/avx512_vectors.h"
#include "render/star_field/lanes/star_lanes.h"

#include <cstdint>

namespace nightdust::lanes {

namespace {

// Eight stored cells, each one vector of eight values, turned into eight vectors of eight lanes.
inline void loadCells(const double* cells, const std::int64_t* index, V value[CELL_VALUES]) {
    __m512d row[8];
    for (int lane = 0; lane < 8; ++lane)
        row[lane] = _mm512_loadu_pd(cells + index[lane] * CELL_VALUES);
    // Pairs of rows interleaved: even values of rows 2m and 2m + 1, then odd ones.
    __m512d pair[8];
    for (int m = 0; m < 4; ++m) {
        pair[2 * m] = _mm512_unpacklo_pd(row[2 * m], row[2 * m + 1]);
        pair[2 * m + 1] = _mm512_unpackhi_pd(row[2 * m], row[2 * m + 1]);
    }
    // Quads: values v and v + 4 of four rows, for v = 0, 1 (from the pairs' even and odd values), 2, 3.
    const __m512i firstQuad = _mm512_set_epi64(13, 12, 5, 4, 9, 8, 1, 0);
    const __m512i secondQuad = _mm512_set_epi64(15, 14, 7, 6, 11, 10, 3, 2);
    __m512d quad[8];
    for (int half = 0; half < 2; ++half) {
        const __m512d* p = pair + 4 * half;
        quad[4 * half + 0] = _mm512_permutex2var_pd(p[0], firstQuad, p[2]);
        quad[4 * half + 1] = _mm512_permutex2var_pd(p[1], firstQuad, p[3]);
        quad[4 * half + 2] = _mm512_permutex2var_pd(p[0], secondQuad, p[2]);
        quad[4 * half + 3] = _mm512_permutex2var_pd(p[1], secondQuad, p[3]);
    }
    // Rows 0-3 and 4-7 of value v (low halves) and of value v + 4 (high halves).
    for (int v = 0; v < 4; ++v) {
        value[v] = _mm512_shuffle_f64x2(quad[v], quad[4 + v], 0x44);
        value[v + 4] = _mm512_shuffle_f64x2(quad[v], quad[4 + v], 0xEE);
    }
}

} // namespace

} // namespace nightdust::lanes

#include "render/star_field/lanes/lane_kernel.h"

namespace nightdust::lanes {

KernelAnswer starLanesAvx512(const LaneLayer& layer, const double* x, const double* y, int samples,
                             const double* cells, bool cellsReady, SharedCells& shared, PassColors* out) {
    return kernel::passes<V, I>(layer, x, y, samples, cells, cellsReady, shared, out);
}

void sphereLanesAvx512(const StarLaneConstants& layer, const double direction[4], double reach, bool cull,
                       const SphereStars& stars, double* red, double* green, double* blue) {
    kernel::sphereStars<V>(layer, direction, reach, cull, stars, red, green, blue);
}

} // namespace nightdust::lanes
