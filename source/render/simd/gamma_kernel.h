#pragma once

// The grading's gamma written once over the vector types of the including file: V (doubles) and its
// Mask, with (found by argument-dependent lookup) load, store, any, bitsOf, the comparisons, and what
// host::math::pow's short way takes of a vector: logParts, expParts, absolute, noneOf and both.

#include "render/simd/gamma_lanes.h"

#include <host/maths/pow_fast_path.h>

#include <limits>

namespace nightdust::lanes::gamma {

// x^gamma in out (room for a vector) for the lanes it vouches for, and a bit for each: lanes pow takes
// the short way for (a positive normal x other than 1) whose rounding the short way can vouch for.
template <class V> [[gnu::always_inline]] inline unsigned shortWayPow(V x, double gamma, double* out) {
    const auto usable = (x >= V(std::numeric_limits<double>::min())) &
                        (x <= V(std::numeric_limits<double>::max())) & (x != V(1.0));
    if (!any(usable))
        return 0;
    V result(0.0);
    const auto vouched = usable & host::math::detail::fast::positivePow(x, V(gamma), result);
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

} // namespace nightdust::lanes::gamma
