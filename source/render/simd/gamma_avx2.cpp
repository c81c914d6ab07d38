// The grading's gamma on four lanes, built for AVX2 (this file alone: the module runs it only on
// processors that have it). The short way of host::math::pow, written once over its number type, runs
// here on vectors; the functions below give it what it takes from the bits of its numbers. Nothing
// here is shared with the rest of the module but plain data (the short way's tables).

#include "render/simd/avx2_vectors.h"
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

inline __m256i broadcast(std::uint64_t bits) {
    return _mm256_set1_epi64x(static_cast<long long>(bits));
}

// Rows of a table of four doubles a row, one for each lane's index.
template <class Row> inline void tableRows(const Row* table, __m256i index, V column[4]) {
    const double* row[4] = {reinterpret_cast<const double*>(table + _mm256_extract_epi64(index, 0)),
                            reinterpret_cast<const double*>(table + _mm256_extract_epi64(index, 1)),
                            reinterpret_cast<const double*>(table + _mm256_extract_epi64(index, 2)),
                            reinterpret_cast<const double*>(table + _mm256_extract_epi64(index, 3))};
    transposeRows(row, column);
}

inline fast::LogParts<V> logParts(V x) {
    const __m256i bits = _mm256_castpd_si256(x.v);
    const __m256i mantissa = _mm256_and_si256(bits, broadcast(0x000FFFFFFFFFFFFFull));
    const __m256i mBits = _mm256_or_si256(mantissa, broadcast(0x3FF0000000000000ull));
    // The biased exponent b (below 2^12) as the double 2^52 + b; taking 2^52 and then 1023 away leaves
    // the exponent exactly, as converting it from an integer would.
    const V twoTo52(0x1p52);
    const V biased =
        _mm256_castsi256_pd(_mm256_or_si256(_mm256_srli_epi64(bits, 52), broadcast(0x4330000000000000ull)));
    V row[4];
    tableRows(fast::LOG_TABLE.row, _mm256_srli_epi64(mantissa, 44), row);
    return {(biased - twoTo52) - V(1023.0),
            V(_mm256_castsi256_pd(mBits)),
            V(_mm256_castsi256_pd(_mm256_and_si256(mBits, broadcast(~0x1FFull)))),
            {row[0], row[1], row[2], row[3]}};
}

inline fast::ExpParts<V> expParts(V n) {
    // n = 256 e + j with j in 0 .. 255: e = floor(n / 256) and j = n - 256 e, all exact.
    const V e = floor(n * V(1.0 / 256));
    const V j = n - e * V(256.0);
    // A lane whose n means nothing (its result is not used) still reads inside the table.
    const __m256i index = _mm256_cvtepi32_epi64(_mm_and_si128(_mm256_cvttpd_epi32(j.v), _mm_set1_epi32(255)));
    V row[4];
    tableRows(fast::EXP_TABLE.row, index, row);
    // 2^e from the biased exponent e + 1023 (1 .. 2046 for a normal result), held as 2^52 + e + 1023:
    // shifted up 52 bits, it becomes the exponent field and the rest shifts out.
    const V biased = (e + V(1023.0)) + V(0x1p52);
    const V scale = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_castpd_si256(biased.v), 52));
    return {{row[0], row[1], row[2], row[3]}, scale};
}

} // namespace

unsigned gammaLanesAvx2(double r, double g, double b, double gamma, double* out) {
    return gamma::shortWayPow(V(_mm256_set_pd(b, b, g, r)), gamma, out);
}

unsigned gammaGroupAvx2(const double* channels, int count, double gamma, double* out) {
    return gamma::groupPow<V>(channels, count, gamma, out);
}

} // namespace nightdust::lanes
