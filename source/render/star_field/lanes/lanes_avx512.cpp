// The star kernel on eight stars at once, built for AVX-512 (this file alone: the module runs it only
// on processors that have it). Nothing here is shared with the rest of the module but plain data, so
// no function built for AVX-512 can stand in for one of the module's own.

#include "render/star_field/lanes/star_lanes.h"

#include <cstdint>
#include <immintrin.h>

// GCC 12 takes the placeholder operand inside its own AVX-512 intrinsics for an unset value: a false
// alarm, fixed in later releases.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace nightdust::lanes {

namespace {

struct Mask {
    __mmask8 bits;
};
inline Mask operator&(Mask a, Mask b) {
    return {static_cast<__mmask8>(a.bits & b.bits)};
}
inline bool any(Mask a) {
    return a.bits != 0;
}
inline bool all(Mask a) {
    return a.bits == 0xFF;
}

struct V {
    static constexpr int WIDTH = 8;
    __m512d v;
    V() = default;
    V(__m512d value) : v(value) {}
    explicit V(double value) : v(_mm512_set1_pd(value)) {}
};
struct I {
    __m512i v;
    I() = default;
    I(__m512i value) : v(value) {}
    explicit I(int value) : v(_mm512_set1_epi64(value)) {}
};
inline I operator+(I a, I b) {
    return _mm512_add_epi64(a.v, b.v);
}
inline I operator-(I a, I b) {
    return _mm512_sub_epi64(a.v, b.v);
}
template <class T> inline T loadIndex(const std::int64_t* p) {
    return T(_mm512_loadu_si512(p));
}
inline void storeIndex(std::int64_t* p, I a) {
    _mm512_storeu_si512(p, a.v);
}
template <class T> inline T load(const double* p) {
    return T(_mm512_loadu_pd(p));
}
inline void store(double* p, V a) {
    _mm512_storeu_pd(p, a.v);
}
inline V operator+(V a, V b) {
    return _mm512_add_pd(a.v, b.v);
}
inline V operator-(V a, V b) {
    return _mm512_sub_pd(a.v, b.v);
}
inline V operator*(V a, V b) {
    return _mm512_mul_pd(a.v, b.v);
}
inline V operator/(V a, V b) {
    return _mm512_div_pd(a.v, b.v);
}
inline V sqrt(V a) {
    return _mm512_sqrt_pd(a.v);
}
inline V abs(V a) {
    return _mm512_abs_pd(a.v);
}
inline V maxOf(V a, V b) {
    return _mm512_max_pd(a.v, b.v);
}
inline V minOf(V a, V b) {
    return _mm512_min_pd(a.v, b.v);
}
inline Mask operator<(V a, V b) {
    return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_LT_OQ)};
}
inline Mask operator>(V a, V b) {
    return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_GT_OQ)};
}
inline Mask operator>=(V a, V b) {
    return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_GE_OQ)};
}
inline Mask operator!=(V a, V b) {
    return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_NEQ_UQ)};
}
inline Mask isNan(V a) {
    return {_mm512_cmp_pd_mask(a.v, a.v, _CMP_UNORD_Q)};
}
inline Mask ordered(V a, V b) {
    return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_ORD_Q)};
}
inline V maskedProduct(Mask m, V a, V b) {
    return _mm512_maskz_mul_pd(m.bits, a.v, b.v);
}
inline Mask operator<=(V a, V b) {
    return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_LE_OQ)};
}
inline unsigned bitsOf(Mask a) {
    return a.bits;
}
inline V floor(V a) {
    return _mm512_roundscale_pd(a.v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
}
// Whole numbers of at most 2^31 to indices.
inline I toIndex(V a) {
    return _mm512_cvtepi32_epi64(_mm512_cvttpd_epi32(a.v));
}
inline V select(Mask m, V ifTrue, V ifFalse) {
    return _mm512_mask_blend_pd(m.bits, ifFalse.v, ifTrue.v);
}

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

void starLanesAvx512(const LaneLayer& layer, double x, double y, const double* cells, PassColors& out) {
    kernel::passes<V, I>(layer, x, y, cells, out);
}

} // namespace nightdust::lanes
