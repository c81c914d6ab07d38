#pragma once

// Eight doubles (V), eight 64-bit indices (I) and lane masks for AVX-512, with the operations the vector
// kernels are written over. For files built with -mavx512f only: everything here has internal linkage,
// so none of it can stand in for code of the rest of the module, which is built for x86-64-v2.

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
inline Mask operator|(Mask a, Mask b) {
    return {static_cast<__mmask8>(a.bits | b.bits)};
}
inline bool any(Mask a) {
    return a.bits != 0;
}
inline bool all(Mask a) {
    return a.bits == 0xFF;
}

struct V {
    static constexpr int WIDTH = 8;
    // Every pass's lane is one permute of at most two vectors away (lanesOf).
    static constexpr bool PICKS_LANES = true;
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
// Whether every lane of a equals b's.
inline bool allEqual(I a, I b) {
    return _mm512_cmpeq_epi64_mask(a.v, b.v) == 0xFF;
}
// Lane l is lane index[l] of the count (1 or 2) vectors laid end to end.
inline V lanesOf(const V* chunks, int count, I index) {
    if (count == 1)
        return _mm512_permutexvar_pd(index.v, chunks[0].v);
    return _mm512_permutex2var_pd(chunks[0].v, index.v, chunks[1].v);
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
inline Mask operator==(V a, V b) {
    return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_EQ_OQ)};
}
// The sign flipped in the bits (AVX-512F has no xor of doubles).
inline V operator-(V a) {
    return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(a.v), _mm512_set1_epi64(INT64_MIN)));
}

// The bits of the lanes as 64-bit integers and back, and what the gamma kernel does to them.
inline I asBits(V a) {
    return _mm512_castpd_si512(a.v);
}
inline V fromBits(I a) {
    return _mm512_castsi512_pd(a.v);
}
inline I broadcastBits(std::uint64_t bits) {
    return _mm512_set1_epi64(static_cast<long long>(bits));
}
inline I operator&(I a, I b) {
    return _mm512_and_si512(a.v, b.v);
}
inline I operator|(I a, I b) {
    return _mm512_or_si512(a.v, b.v);
}
template <int N> inline I shiftedRight(I a) {
    return _mm512_srli_epi64(a.v, N);
}
template <int N> inline I shiftedLeft(I a) {
    return _mm512_slli_epi64(a.v, N);
}

// Rows of a table of four doubles a row, one for each lane's index, as four vectors, one per column.
template <class Row> inline void tableRows(const Row* table, I index, V column[4]) {
    static_assert(sizeof(Row) == 4 * sizeof(double));
    alignas(64) std::int64_t lane[8];
    _mm512_storeu_si512(lane, index.v);
    const auto row = [&](int l) { return _mm256_loadu_pd(reinterpret_cast<const double*>(table + lane[l])); };
    // Rows 0 and 2 side by side, 1 and 3, 4 and 6, 5 and 7: unpacked in pairs, each column's lanes are
    // then in order once their quarters are picked.
    const __m512d rows02 = _mm512_insertf64x4(_mm512_castpd256_pd512(row(0)), row(2), 1);
    const __m512d rows13 = _mm512_insertf64x4(_mm512_castpd256_pd512(row(1)), row(3), 1);
    const __m512d rows46 = _mm512_insertf64x4(_mm512_castpd256_pd512(row(4)), row(6), 1);
    const __m512d rows57 = _mm512_insertf64x4(_mm512_castpd256_pd512(row(5)), row(7), 1);
    const __m512d low0123 = _mm512_unpacklo_pd(rows02, rows13);
    const __m512d high0123 = _mm512_unpackhi_pd(rows02, rows13);
    const __m512d low4567 = _mm512_unpacklo_pd(rows46, rows57);
    const __m512d high4567 = _mm512_unpackhi_pd(rows46, rows57);
    column[0] = _mm512_shuffle_f64x2(low0123, low4567, 0x88);
    column[1] = _mm512_shuffle_f64x2(high0123, high4567, 0x88);
    column[2] = _mm512_shuffle_f64x2(low0123, low4567, 0xDD);
    column[3] = _mm512_shuffle_f64x2(high0123, high4567, 0xDD);
}

} // namespace

} // namespace nightdust::lanes
