#pragma once

// Four doubles (V), four 64-bit indices (I) and lane masks for AVX2, with the operations the vector
// kernels are written over. For files built with -mavx2 only: everything here has internal linkage, so
// none of it can stand in for code of the rest of the module, which is built for x86-64-v2.

#include <cstdint>
#include <immintrin.h>

namespace nightdust::lanes {

namespace {

struct Mask {
    __m256d bits;
};
inline Mask operator&(Mask a, Mask b) {
    return {_mm256_and_pd(a.bits, b.bits)};
}
inline Mask operator|(Mask a, Mask b) {
    return {_mm256_or_pd(a.bits, b.bits)};
}
inline bool any(Mask a) {
    return _mm256_movemask_pd(a.bits) != 0;
}
inline bool all(Mask a) {
    return _mm256_movemask_pd(a.bits) == 0xF;
}

struct V {
    static constexpr int WIDTH = 4;
    // Picking each star's pass among up to four vectors costs more than laying the lanes out in memory.
    static constexpr bool PICKS_LANES = false;
    __m256d v;
    V() = default;
    V(__m256d value) : v(value) {}
    explicit V(double value) : v(_mm256_set1_pd(value)) {}
};
struct I {
    __m256i v;
    I() = default;
    I(__m256i value) : v(value) {}
    explicit I(int value) : v(_mm256_set1_epi64x(value)) {}
};
inline I operator+(I a, I b) {
    return _mm256_add_epi64(a.v, b.v);
}
inline I operator-(I a, I b) {
    return _mm256_sub_epi64(a.v, b.v);
}
// Whether every lane of a equals b's.
inline bool allEqual(I a, I b) {
    return _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(a.v, b.v))) == 0xF;
}
template <class T> inline T loadIndex(const std::int64_t* p) {
    return T(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}
inline void storeIndex(std::int64_t* p, I a) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a.v);
}
template <class T> inline T load(const double* p) {
    return T(_mm256_loadu_pd(p));
}
inline void store(double* p, V a) {
    _mm256_storeu_pd(p, a.v);
}
inline V operator+(V a, V b) {
    return _mm256_add_pd(a.v, b.v);
}
inline V operator-(V a, V b) {
    return _mm256_sub_pd(a.v, b.v);
}
inline V operator*(V a, V b) {
    return _mm256_mul_pd(a.v, b.v);
}
inline V operator/(V a, V b) {
    return _mm256_div_pd(a.v, b.v);
}
inline V sqrt(V a) {
    return _mm256_sqrt_pd(a.v);
}
inline V abs(V a) {
    return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a.v);
}
inline V maxOf(V a, V b) {
    return _mm256_max_pd(a.v, b.v);
}
inline V minOf(V a, V b) {
    return _mm256_min_pd(a.v, b.v);
}
inline Mask operator<(V a, V b) {
    return {_mm256_cmp_pd(a.v, b.v, _CMP_LT_OQ)};
}
inline Mask operator>(V a, V b) {
    return {_mm256_cmp_pd(a.v, b.v, _CMP_GT_OQ)};
}
inline Mask operator>=(V a, V b) {
    return {_mm256_cmp_pd(a.v, b.v, _CMP_GE_OQ)};
}
inline Mask operator!=(V a, V b) {
    return {_mm256_cmp_pd(a.v, b.v, _CMP_NEQ_UQ)};
}
inline Mask isNan(V a) {
    return {_mm256_cmp_pd(a.v, a.v, _CMP_UNORD_Q)};
}
inline Mask ordered(V a, V b) {
    return {_mm256_cmp_pd(a.v, b.v, _CMP_ORD_Q)};
}
inline V maskedProduct(Mask m, V a, V b) {
    return _mm256_and_pd(m.bits, _mm256_mul_pd(a.v, b.v));
}
inline Mask operator<=(V a, V b) {
    return {_mm256_cmp_pd(a.v, b.v, _CMP_LE_OQ)};
}
inline unsigned bitsOf(Mask a) {
    return static_cast<unsigned>(_mm256_movemask_pd(a.bits));
}
inline V floor(V a) {
    return _mm256_floor_pd(a.v);
}
// Whole numbers of at most 2^31 to indices.
inline I toIndex(V a) {
    return _mm256_cvtepi32_epi64(_mm256_cvttpd_epi32(a.v));
}
inline V select(Mask m, V ifTrue, V ifFalse) {
    return _mm256_blendv_pd(ifFalse.v, ifTrue.v, m.bits);
}

inline V operator-(V a) {
    return _mm256_xor_pd(a.v, _mm256_set1_pd(-0.0));
}
inline Mask operator==(V a, V b) {
    return {_mm256_cmp_pd(a.v, b.v, _CMP_EQ_OQ)};
}

// The bits of the lanes as 64-bit integers and back, and what the gamma kernel does to them.
inline I asBits(V a) {
    return _mm256_castpd_si256(a.v);
}
inline V fromBits(I a) {
    return _mm256_castsi256_pd(a.v);
}
inline I broadcastBits(std::uint64_t bits) {
    return _mm256_set1_epi64x(static_cast<long long>(bits));
}
inline I operator&(I a, I b) {
    return _mm256_and_si256(a.v, b.v);
}
inline I operator|(I a, I b) {
    return _mm256_or_si256(a.v, b.v);
}
template <int N> inline I shiftedRight(I a) {
    return _mm256_srli_epi64(a.v, N);
}
template <int N> inline I shiftedLeft(I a) {
    return _mm256_slli_epi64(a.v, N);
}

// Four rows of four doubles, one row per lane, turned into four vectors, one per column.
inline void transposeRows(const double* const row[4], V column[4]) {
    const __m256d r0 = _mm256_loadu_pd(row[0]);
    const __m256d r1 = _mm256_loadu_pd(row[1]);
    const __m256d r2 = _mm256_loadu_pd(row[2]);
    const __m256d r3 = _mm256_loadu_pd(row[3]);
    const __m256d low01 = _mm256_unpacklo_pd(r0, r1);
    const __m256d high01 = _mm256_unpackhi_pd(r0, r1);
    const __m256d low23 = _mm256_unpacklo_pd(r2, r3);
    const __m256d high23 = _mm256_unpackhi_pd(r2, r3);
    column[0] = _mm256_permute2f128_pd(low01, low23, 0x20);
    column[1] = _mm256_permute2f128_pd(high01, high23, 0x20);
    column[2] = _mm256_permute2f128_pd(low01, low23, 0x31);
    column[3] = _mm256_permute2f128_pd(high01, high23, 0x31);
}

// Rows of a table of four doubles a row, one for each lane's index, as four vectors, one per column.
template <class Row> inline void tableRows(const Row* table, I index, V column[4]) {
    static_assert(sizeof(Row) == 4 * sizeof(double));
    const double* row[4] = {reinterpret_cast<const double*>(table + _mm256_extract_epi64(index.v, 0)),
                            reinterpret_cast<const double*>(table + _mm256_extract_epi64(index.v, 1)),
                            reinterpret_cast<const double*>(table + _mm256_extract_epi64(index.v, 2)),
                            reinterpret_cast<const double*>(table + _mm256_extract_epi64(index.v, 3))};
    transposeRows(row, column);
}

} // namespace

} // namespace nightdust::lanes
