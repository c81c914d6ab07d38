#pragma once

// The short way to x^y for a positive normal x: a table-driven logarithm and exponential carried in
// double-double only as far as the result needs (about 2^-66 relative), then a check that this bound
// cannot change the rounding. When it passes, the result is the correctly rounded x^y, the same on
// every machine by definition; when it does not (rarely, and for results that would not be normal), the
// caller takes the careful path. Plain double arithmetic only; the tables are worked out by the compiler
// in exact IEEE arithmetic, so they too are the same everywhere.
//
// The short way is written over the number type T: a double here, or a vector of doubles (the grading's
// vector kernels), whose lanes then each give the double's bits. A vector type brings its own logParts,
// expParts, absolute, noneOf and both, found by argument-dependent lookup.

#include "host/maths/double_double.h"

#include <bit>
#include <cstdint>

namespace host::math::detail::fast {

constexpr Double2 add(Double2 a, Double2 b) {
    const Double2 s = twoSum(a.hi, b.hi);
    return quickTwoSum(s.hi, s.lo + (a.lo + b.lo));
}

constexpr Double2 multiply(Double2 a, Double2 b) {
    const Double2 p = twoProduct(a.hi, b.hi);
    return quickTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

constexpr Double2 divide(Double2 a, Double2 b) {
    const double q1 = a.hi / b.hi;
    const Double2 r = add(a, multiply(b, Double2{-q1, 0.0}));
    const double q2 = r.hi / b.hi;
    const Double2 r2 = add(r, multiply(b, Double2{-q2, 0.0}));
    const double q3 = r2.hi / b.hi;
    return add(quickTwoSum(q1, q2), Double2{q3, 0.0});
}

// ln 2: to the last bit of a double-double, and in two parts whose first has its low 21 bits zero, so
// that k times it is exact for |k| < 2^21.
inline constexpr Double2 LN2 = {6.93147180559945286227e-01, 2.31904681384629955842e-17};
inline constexpr double LN2_HI = 6.93147180369123816490e-01;
inline constexpr double LN2_LO = 1.90821492927058770002e-10;

// log(c) for c in [1/2, 2], and exp(t) for |t| <= 1, to about 2^-104: only for the tables.
constexpr Double2 tableLog(double c) {
    // log(c) = 2 atanh(s), s = (c - 1) / (c + 1), |s| <= 1/3.
    const Double2 s = divide(twoSum(c, -1.0), twoSum(c, 1.0));
    const Double2 s2 = multiply(s, s);
    Double2 sum{0.0, 0.0};
    for (int k = 40; k >= 0; --k)
        sum = add(divide(Double2{1.0, 0.0}, Double2{2.0 * k + 1.0, 0.0}), multiply(s2, sum));
    const Double2 l = multiply(s, sum);
    return {2.0 * l.hi, 2.0 * l.lo};
}

constexpr Double2 tableExp(Double2 t) {
    Double2 sum{1.0, 0.0};
    for (int k = 30; k >= 1; --k)
        sum = add(Double2{1.0, 0.0}, multiply(divide(t, Double2{static_cast<double>(k), 0.0}), sum));
    return sum;
}

// log x = (k + shift) ln 2 - log c + log(1 + r), x = 2^k m with m in [1, 2) and r = m (c / 2^shift) - 1:
// one row for each of the 256 steps of m. c is 1 / m near the step's middle (of m / 2 from the step
// holding sqrt 2 on, so that log m never cancels against ln 2) kept to 9 bits, which makes r exact in
// one double, |r| < 2^-8. The steps next to 1 on either side take c = 1, log c = 0: near x = 1 the
// logarithm is log(1 + r) alone and keeps its relative accuracy.
inline constexpr int LOG_STEPS = 256;
template <class T> struct LogRowOf {
    T scaledC;       // c / 2^shift, of at most 9 bits
    T shift;         // 0 or 1
    T negativeLogHi; // -log c to a multiple of 2^-32, like k LN2_HI: their sum is exact
    T negativeLogLo; // the rest of -log c
};
using LogRow = LogRowOf<double>;

template <class T> constexpr T roundToInteger(T x) { // |x| < 2^51
    const T shifter(6755399441055744.0);             // 1.5 * 2^52
    return (x + shifter) - shifter;
}

inline constexpr auto LOG_TABLE = [] {
    struct Table {
        LogRow row[LOG_STEPS];
    } table{};
    for (int i = 0; i < LOG_STEPS; ++i) {
        const double middle = 1.0 + (i + 0.5) / LOG_STEPS;
        const bool shifted = middle > 1.4142135623730951;
        double c = shifted ? 2.0 / middle : 1.0 / middle;
        c = c < 1.0 ? roundToInteger(c * 512.0) / 512.0 : roundToInteger(c * 256.0) / 256.0;
        if (i == 0 || i == LOG_STEPS - 1)
            c = 1.0;
        const Double2 l = c == 1.0 ? Double2{0.0, 0.0} : tableLog(c);
        const double hi = roundToInteger(-l.hi * 0x1p32) * 0x1p-32;
        const Double2 lo = add(Double2{-l.hi, -l.lo}, Double2{-hi, 0.0});
        table.row[i] = {shifted ? 0.5 * c : c, shifted ? 1.0 : 0.0, hi, lo.hi};
    }
    return table;
}();

// 2^(j/256), j = 0 .. 255, as a double-double, with the high part also in two halves of 26 bits.
inline constexpr int EXP_STEPS = 256;
template <class T> struct ExpRowOf {
    T hi;
    T lo;
    T hiUpper;
    T hiLower;
};
using ExpRow = ExpRowOf<double>;

inline constexpr auto EXP_TABLE = [] {
    struct Table {
        ExpRow row[EXP_STEPS];
    } table{};
    for (int j = 0; j < EXP_STEPS; ++j) {
        const Double2 t = multiply(LN2, Double2{static_cast<double>(j) / EXP_STEPS, 0.0});
        const Double2 e = tableExp(t);
        const Double2 halves = split(e.hi);
        table.row[j] = {e.hi, e.lo, halves.hi, halves.lo};
    }
    return table;
}();

// What the logarithm takes from a positive normal x = 2^exponent m, m in [1, 2): the exponent (as a
// double), m, m with its low 9 bits cleared, and the table row of m's step (for a double, the row
// itself, not a copy).
template <class T, class Row = LogRowOf<T>> struct LogParts {
    T exponent;
    T m;
    T mUpper;
    Row row;
};

[[gnu::always_inline]] inline LogParts<double, const LogRow&> logParts(double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const auto mantissa = bits & 0x000FFFFFFFFFFFFFull;
    return {static_cast<double>(static_cast<int>(bits >> 52) - 1023),
            std::bit_cast<double>(mantissa | 0x3FF0000000000000ull),
            std::bit_cast<double>((mantissa | 0x3FF0000000000000ull) & ~0x1FFull),
            LOG_TABLE.row[mantissa >> 44]};
}

// What the exponential takes from n, a whole number of 256ths of ln 2 (|n| < 2^20): the row of 2^(j/256),
// j = n mod 256, and the scale 2^e, e = (n - j) / 256, for a normal result (e in -1022 .. 1023).
template <class T, class Row = ExpRowOf<T>> struct ExpParts {
    Row row;
    T scale;
};

[[gnu::always_inline]] inline ExpParts<double, const ExpRow&> expParts(double n) {
    const auto steps = static_cast<std::int64_t>(n);
    return {EXP_TABLE.row[steps & (EXP_STEPS - 1)],
            std::bit_cast<double>(static_cast<std::uint64_t>((steps >> 8) + 1023) << 52)};
}

inline double absolute(double x) {
    return x < 0.0 ? -x : x;
}
inline bool noneOf(bool condition) {
    return !condition;
}
inline bool both(bool a, bool b) {
    return a && b;
}

// log x for a positive normal x, within about 2^-69 of its size.
template <class T> [[gnu::always_inline]] inline DoubleOf<T> logarithm(T x) {
    const auto parts = logParts(x);
    const auto& row = parts.row;
    // m c exactly: m's upper 44 bits times c's 9 fit a double, and so do its lower 9 bits times c's.
    const T mLower = parts.m - parts.mUpper;
    const T r = (parts.mUpper * row.scaledC - T(1.0)) + mLower * row.scaledC;
    // (k + shift) ln 2 - log c: the high parts add exactly (multiples of 2^-32 below 2^11).
    const T kk = parts.exponent + row.shift;
    const T fixedHi = kk * T(LN2_HI) + row.negativeLogHi;
    const T fixedLo = kk * T(LN2_LO) + row.negativeLogLo;
    // log(1 + r) = r - r^2/2 + r^3 (1/3 - r/4 + ... + r^7/10): r^2/2 exactly, the rest in doubles.
    const DoubleOf<T> halves = split(r);
    const T square = r * r;
    const T r4 = square * square;
    const T series = ((T(1.0 / 3) - r * T(1.0 / 4)) + square * (T(1.0 / 5) - r * T(1.0 / 6))) +
                     r4 * ((T(1.0 / 7) - r * T(1.0 / 8)) + square * (T(1.0 / 9) - r * T(1.0 / 10)));
    const T rest = (-(halves.hi * halves.lo) - T(0.5) * (halves.lo * halves.lo)) + (r * square) * series;
    // Three leading terms, added without loss: fixedHi, r and -r^2/2 (of the 26-bit half of r).
    const DoubleOf<T> first = twoSum(fixedHi, r);
    const DoubleOf<T> second = twoSum(first.hi, T(-0.5) * (halves.hi * halves.hi));
    return quickTwoSum(second.hi, second.lo + (first.lo + (fixedLo + rest)));
}

// 256 / ln 2, and ln 2 / 256 in two parts (k times the first is exact for |k| < 2^21).
inline constexpr double STEPS_OVER_LN2 = 369.3299304675746271;
inline constexpr double LN2_OVER_STEPS_HI = LN2_HI / EXP_STEPS;
inline constexpr double LN2_OVER_STEPS_LO = LN2_LO / EXP_STEPS;

// x^y for a positive normal x and a finite y, before its last rounding: value (1 + t) scale with |t|
// below `bound` (relative, about |y log x| 2^-69 + 2^-72, taken with a wide margin).
template <class T> struct UnroundedOf {
    DoubleOf<T> value;
    T bound;
    T scale;
};
using Unrounded = UnroundedOf<double>;

// Works out `out` and tells whether the result is a normal number (false, or a lane's false, when not:
// `out` then means nothing).
template <class T> [[gnu::always_inline]] inline auto unroundedPow(T x, T y, UnroundedOf<T>& out) {
    const DoubleOf<T> l = logarithm(x);
    const T estimate = y * l.hi;
    const auto normal = both(estimate > T(-708.0), estimate < T(709.0));
    if (noneOf(normal))
        return normal;
    const DoubleOf<T> p = twoProduct(l.hi, y);
    const DoubleOf<T> z = quickTwoSum(p.hi, p.lo + l.lo * y);

    // z = (256 e + j) ln 2 / 256 + r, |r| <= ln 2 / 512 (and a little); n LN2_OVER_STEPS_HI is exact.
    const T n = roundToInteger(z.hi * T(STEPS_OVER_LN2));
    const DoubleOf<T> reduced = twoSum(z.hi, -(n * T(LN2_OVER_STEPS_HI)));
    const DoubleOf<T> r = quickTwoSum(reduced.hi, reduced.lo + (z.lo - n * T(LN2_OVER_STEPS_LO)));
    // exp(r) - 1 = r + r^2/2 + r^3/6 + ... + r^6/720, below 2^-72 off.
    const T square = r.hi * r.hi;
    const T higher = T(0.5) * square + (r.hi * square) * ((T(1.0 / 6) + r.hi * T(1.0 / 24)) +
                                                          square * (T(1.0 / 120) + r.hi * T(1.0 / 720)));

    // 2^(j/256) (1 + r + higher): the table's high part, in its halves of 26 bits, times the upper 26
    // bits of r exactly; the rest of the products are far below the result's last bit.
    const auto e = expParts(n);
    const auto& row = e.row;
    const T rUpper = split(r.hi).hi;
    const T rRest = (r.hi - rUpper) + r.lo;
    const DoubleOf<T> sum = quickTwoSum(row.hi, row.hiUpper * rUpper);
    const T small = row.hiLower * rUpper + (row.hi * (rRest + higher) + (row.lo + row.lo * r.hi));
    out.value = quickTwoSum(sum.hi, sum.lo + small);
    out.bound = (absolute(z.hi) + T(0.125)) * T(0x1p-66);
    out.scale = e.scale;
    return normal;
}

// Writes the correctly rounded x^y for a positive normal x and a finite y and tells so, or tells false
// (for a lane: that lane's false) when the short way cannot vouch for the rounding or the result would
// not be a normal number.
template <class T> [[gnu::always_inline]] inline auto positivePow(T x, T y, T& result) {
    UnroundedOf<T> u{};
    const auto normal = unroundedPow(x, y, u);
    if (noneOf(normal))
        return normal;
    // If the ends of the interval the exact value lies in round alike, so does every value inside it.
    const T bound = u.value.hi * u.bound;
    const T above = u.value.hi + (u.value.lo + bound);
    const T below = u.value.hi + (u.value.lo - bound);
    const auto vouched = both(normal, above == below);
    if (noneOf(vouched))
        return vouched;
    // The scale is exact: the result is normal for z in (-708, 709).
    result = above * u.scale;
    return vouched;
}

} // namespace host::math::detail::fast
