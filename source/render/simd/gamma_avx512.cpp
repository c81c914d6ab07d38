// The grading's gamma of a group's channels on eight lanes, built for AVX-512 (this file alone: the
// module runs it only on processors that have it). A vector of eight holds twice the work of AVX2's in
// flight, where each pow is a long chain of dependent steps. Nothing here is shared with the rest of the
// module but plain data (the short way's tables).

#include "render/simd/avx512_vectors.h"
#include "render/simd/gamma_kernel.h"

#include <cstdint>

namespace nightdust::lanes {

namespace {

namespace fast = host::math::detail::fast;

static_assert(sizeof(fast::LogRow) == 4 * sizeof(double) && sizeof(fast::ExpRow) == 4 * sizeof(double));

inline V absolute(V a) {
    return abs(a);
}
inline bool noneOf(Mask a) {
    return !any(a);
}
inline Mask both(Mask a, Mask b) {
    return a & b;
}

inline __m512i broadcast(std::uint64_t bits) {
    return _mm512_set1_epi64(static_cast<long long>(bits));
}

// Rows of a table of four doubles a row, one for each lane's index, as four vectors, one per column.
template <class Row> inline void tableRows(const Row* table, __m512i index, V column[4]) {
    alignas(64) std::int64_t lane[8];
    _mm512_store_si512(lane, index);
    const auto row = [&](int l) { return _mm256_loadu_pd(reinterpret_cast<const double*>(table + lane[l])); };
    // Rows 0 and 2 side by side, 1 and 3, 4 and 6, 5 and 7: the pairs' unpacking then leaves each
    // column's lanes in order once their halves are picked.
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

inline fast::LogParts<V> logParts(V x) {
    const __m512i bits = _mm512_castpd_si512(x.v);
    const __m512i mantissa = _mm512_and_si512(bits, broadcast(0x000FFFFFFFFFFFFFull));
    const __m512i mBits = _mm512_or_si512(mantissa, broadcast(0x3FF0000000000000ull));
    // The biased exponent b (below 2^12) as the double 2^52 + b; taking 2^52 and then 1023 away leaves
    // the exponent exactly, as converting it from an integer would.
    const V twoTo52(0x1p52);
    const V biased =
        _mm512_castsi512_pd(_mm512_or_si512(_mm512_srli_epi64(bits, 52), broadcast(0x4330000000000000ull)));
    V row[4];
    tableRows(fast::LOG_TABLE.row, _mm512_srli_epi64(mantissa, 44), row);
    return {(biased - twoTo52) - V(1023.0),
            V(_mm512_castsi512_pd(mBits)),
            V(_mm512_castsi512_pd(_mm512_and_si512(mBits, broadcast(~0x1FFull)))),
            {row[0], row[1], row[2], row[3]}};
}

inline fast::ExpParts<V> expParts(V n) {
    // n = 256 e + j with j in 0 .. 255: e = floor(n / 256) and j = n - 256 e, all exact.
    const V e = floor(n * V(1.0 / 256));
    const V j = n - e * V(256.0);
    // A lane whose n means nothing (its result is not used) still reads inside the table.
    const __m512i index =
        _mm512_cvtepi32_epi64(_mm256_and_si256(_mm512_cvttpd_epi32(j.v), _mm256_set1_epi32(255)));
    V row[4];
    tableRows(fast::EXP_TABLE.row, index, row);
    // 2^e from the biased exponent e + 1023 (1 .. 2046 for a normal result), held as 2^52 + e + 1023:
    // shifted up 52 bits, it becomes the exponent field and the rest shifts out.
    const V biased = (e + V(1023.0)) + V(0x1p52);
    const V scale = _mm512_castsi512_pd(_mm512_slli_epi64(_mm512_castpd_si512(biased.v), 52));
    return {{row[0], row[1], row[2], row[3]}, scale};
}

} // namespace

unsigned gammaGroupAvx512(const double* channels, int count, double gamma, double* out) {
    return gamma::groupPow<V>(channels, count, gamma, out);
}

} // namespace nightdust::lanes
