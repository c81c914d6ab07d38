#pragma once

// The grading's gamma written once over the vector types of the including file: V (doubles), I (64-bit
// integers) and their Mask, with (found by argument-dependent lookup) load, store, abs, floor, toIndex,
// any, bitsOf, the comparisons, asBits, fromBits, broadcastBits, shiftedRight, shiftedLeft, & and | of
// integers, and tableRows. The short way of host::math::pow, written once over its number type, runs
// here on vectors; the functions below give it what it takes from the bits of its numbers.

#include "render/simd/gamma_lanes.h"

#include <host/maths/pow_fast_path.h>

#include <limits>

namespace nightdust::lanes {

// In the including file's own unnamed namespace, beside its vector types, where the short way finds
// them by their arguments.
namespace {

namespace fast = host::math::detail::fast;

template <class V> inline V absolute(V a) {
    return abs(a);
}
template <class M> inline bool noneOf(M a) {
    return !any(a);
}
template <class M> inline M both(M a, M b) {
    return a & b;
}

template <class V> inline fast::LogParts<V> logParts(V x) {
    const auto bits = asBits(x);
    const auto mantissa = bits & broadcastBits(0x000FFFFFFFFFFFFFull);
    const auto mBits = mantissa | broadcastBits(0x3FF0000000000000ull);
    // The biased exponent b (below 2^12) as the double 2^52 + b; taking 2^52 and then 1023 away leaves
    // the exponent exactly, as converting it from an integer would.
    const V twoTo52(0x1p52);
    const V biased = fromBits(shiftedRight<52>(bits) | broadcastBits(0x4330000000000000ull));
    V row[4];
    tableRows(fast::LOG_TABLE.row, shiftedRight<44>(mantissa), row);
    return {(biased - twoTo52) - V(1023.0),
            fromBits(mBits),
            fromBits(mBits & broadcastBits(~0x1FFull)),
            {row[0], row[1], row[2], row[3]}};
}

template <class V> inline fast::ExpParts<V> expParts(V n) {
    // n = 256 e + j with j in 0 .. 255: e = floor(n / 256) and j = n - 256 e, all exact.
    const V e = floor(n * V(1.0 / 256));
    const V j = n - e * V(256.0);
    // A lane whose n means nothing (its result is not used) still reads inside the table.
    V row[4];
    tableRows(fast::EXP_TABLE.row, toIndex(j) & broadcastBits(255), row);
    // 2^e from the biased exponent e + 1023 (1 .. 2046 for a normal result), held as 2^52 + e + 1023:
    // shifted up 52 bits, it becomes the exponent field and the rest shifts out.
    const V biased = (e + V(1023.0)) + V(0x1p52);
    return {{row[0], row[1], row[2], row[3]}, fromBits(shiftedLeft<52>(asBits(biased)))};
}

} // namespace

namespace gamma {

// x^gamma in out (room for a vector) for the lanes it vouches for, and a bit for each: lanes pow takes
// the short way for (a positive normal x other than 1) whose rounding the short way can vouch for.
template <class V> [[gnu::always_inline]] inline unsigned shortWayPow(V x, double gamma, double* out) {
    const auto usable = (x >= V(std::numeric_limits<double>::min())) &
                        (x <= V(std::numeric_limits<double>::max())) & (x != V(1.0));
    if (!any(usable))
        return 0;
    V result(0.0);
    const auto vouched = usable & fast::positivePow(x, V(gamma), result);
    store(out, result);
    return bitsOf(vouched);
}

// The channels of a group of colours, a vector at a time: the vectors' chains of work overlap.
template <class V>
[[gnu::always_inline]] inline unsigned groupPow(const double* channels, int count, double gamma,
                                                double* out) {
    constexpr int W = V::WIDTH;
    constexpr int VECTORS = (GAMMA_GROUP_CHANNELS + W - 1) / W;
    // Lanes past the count hold 1, which no lane vouches for.
    alignas(64) double in[VECTORS * W];
    for (int k = 0; k < VECTORS * W; ++k)
        in[k] = k < count ? channels[k] : 1.0;
    alignas(64) double result[VECTORS * W];
    unsigned vouched = 0;
    for (int v = 0; v < VECTORS; ++v)
        vouched |= shortWayPow(load<V>(in + W * v), gamma, result + W * v) << (W * v);
    for (int k = 0; k < count; ++k)
        out[k] = result[k];
    return vouched;
}

} // namespace gamma

} // namespace nightdust::lanes
