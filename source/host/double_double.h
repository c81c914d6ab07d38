#pragma once

// Double-double arithmetic's exact building blocks: a sum or product as hi + lo with no rounding lost.
// Plain double operations only (no fused multiply-add: the build turns contraction off), so the same
// bits on every machine, and constexpr so tables can be worked out by the compiler.

namespace host::math::detail {

// A double-double: hi + lo with |lo| at most half an ulp of hi.
struct Double2 {
    double hi;
    double lo;
};

constexpr Double2 twoSum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// twoSum when |a| >= |b| (or a is 0).
constexpr Double2 quickTwoSum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// Dekker's split into two halves of 26 bits whose sum is a; |a| below 2^996.
constexpr Double2 split(double a) {
    const double c = 134217729.0 * a; // 2^27 + 1
    const double hi = c - (c - a);
    return {hi, a - hi};
}

// a * b exactly, as a double-double.
constexpr Double2 twoProduct(double a, double b) {
    const double p = a * b;
    const Double2 x = split(a);
    const Double2 y = split(b);
    return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

} // namespace host::math::detail
