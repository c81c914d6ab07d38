#pragma once

// Double-double arithmetic's exact building blocks: a sum or product as hi + lo with no rounding lost.
// Plain double operations only (no fused multiply-add: the build turns contraction off), so the same
// bits on every machine, and constexpr so tables can be worked out by the compiler. Written over the
// number type T, a double or a vector of doubles whose lanes each do what a double does, operation for
// operation.

namespace host::math::detail {

// A double-double: hi + lo with |lo| at most half an ulp of hi.
template <class T> struct DoubleOf {
    T hi;
    T lo;
};
using Double2 = DoubleOf<double>;

template <class T> constexpr DoubleOf<T> twoSum(T a, T b) {
    const T s = a + b;
    const T bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// twoSum when |a| >= |b| (or a is 0).
template <class T> constexpr DoubleOf<T> quickTwoSum(T a, T b) {
    const T s = a + b;
    return {s, b - (s - a)};
}

// Dekker's split into two halves of 26 bits whose sum is a; |a| below 2^996.
template <class T> constexpr DoubleOf<T> split(T a) {
    const T c = T(134217729.0) * a; // 2^27 + 1
    const T hi = c - (c - a);
    return {hi, a - hi};
}

// a * b exactly, as a double-double.
template <class T> constexpr DoubleOf<T> twoProduct(T a, T b) {
    const T p = a * b;
    const DoubleOf<T> x = split(a);
    const DoubleOf<T> y = split(b);
    return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

} // namespace host::math::detail
