#pragma once

#include <cmath>

namespace nightdust {

// The fractional part, always in [0, 1) for finite x.
inline double frac(double x) {
    return x - std::floor(x);
}

// 0 at or below e0, 1 at or above e1, a cubic blend between. The divisor is the double difference of
// the edges, as written (0.9 - 0.8 is 0.09999999999999998).
inline double smoothstep(double e0, double e1, double x) {
    if (x <= e0)
        return 0.0;
    if (x >= e1)
        return 1.0;
    const double t = (x - e0) / (e1 - e0);
    return (t * t) * (3.0 - 2.0 * t);
}

// A product in which an exact zero wins over an unbounded factor: a star's centre has infinite
// intensity, and a colour channel, size value or sunspot factor of 0 must still give 0 there.
inline double zeroWinsProduct(double a, double b) {
    const double product = a * b;
    // A NaN product of two numbers that are not NaN is 0 times infinity.
    if (product != product && a == a && b == b)
        return 0.0;
    return product;
}

} // namespace nightdust
