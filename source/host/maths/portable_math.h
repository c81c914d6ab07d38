#pragma once

// Elementary functions that give the same bits on every machine. The system's math library picks its
// code at run time (with or without fused multiply-add on x86, another library altogether on Windows),
// and about one result in 1500 of pow, sin and cos then differs in its last bit: a render would depend
// on the machine it ran on. These are plain double arithmetic, built like the rest without contraction,
// accurate to within one unit in the last place. Only exact operations (floor, fmod, ldexp, fabs) come
// from the library.

#include "host/maths/double_double.h"
#include "host/maths/pow_fast_path.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace host::math {

namespace detail {

inline Double2 add(Double2 a, Double2 b) {
    const Double2 s = twoSum(a.hi, b.hi);
    return quickTwoSum(s.hi, s.lo + a.lo + b.lo);
}

inline Double2 multiply(Double2 a, Double2 b) {
    const Double2 p = twoProduct(a.hi, b.hi);
    return quickTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

// ln 2 in two parts; the first has its low 21 bits zero, so k * LN2_HI is exact for |k| < 2^21.
inline constexpr double LN2_HI = 6.93147180369123816490e-01;
inline constexpr double LN2_LO = 1.90821492927058770002e-10;
inline constexpr double INV_LN2 = 1.44269504088896338700e+00;

// 1/3 as a double-double.
inline constexpr double THIRD_HI = 1.0 / 3.0;
inline constexpr double THIRD_LO = 1.850371707708594e-17;

// 1/5, 1/7, ..., 1/33.
inline constexpr int LOG_TERMS = 15;
inline constexpr auto LOG_SERIES = [] {
    struct Table {
        double value[LOG_TERMS];
        constexpr double operator[](int k) const { return value[k]; }
    } table{};
    for (int k = 0; k < LOG_TERMS; ++k)
        table.value[k] = 1.0 / (5 + 2 * k);
    return table;
}();

// 1/k!, k = 0 .. 17.
inline constexpr int EXP_TERMS = 18;
inline constexpr auto INVERSE_FACTORIAL = [] {
    struct Table {
        double value[EXP_TERMS];
        constexpr double operator[](int k) const { return value[k]; }
    } table{};
    double factorial = 1.0;
    for (int k = 0; k < EXP_TERMS; ++k) {
        factorial *= k > 0 ? k : 1;
        table.value[k] = 1.0 / factorial;
    }
    return table;
}();

// log(x) for a finite x > 0, to about 2^-100 relative.
inline Double2 logDouble2(double x) {
    int k = 0;
    if (x < std::numeric_limits<double>::min()) { // subnormal: scale into the normal range
        x *= 18014398509481984.0;                 // 2^54
        k = -54;
    }
    const auto bits = std::bit_cast<std::uint64_t>(x);
    k += static_cast<int>((bits >> 52) & 0x7FF) - 1023;
    double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull); // [1, 2)
    if (m > 1.4142135623730951) {
        m *= 0.5;
        ++k;
    }
    // log(m) = log(1 + f) = 2 atanh(s) with s = f / (2 + f), |s| < 0.172; f itself is exact.
    const double f = m - 1.0;
    const Double2 denominator = twoSum(2.0, f);
    const double sHi = f / denominator.hi;
    const Double2 p = twoProduct(sHi, denominator.hi);
    const double sLo = (((f - p.hi) - p.lo) - sHi * denominator.lo) / denominator.hi;
    const Double2 s = quickTwoSum(sHi, sLo);
    // 2 atanh(s) = 2 s (1 + s^2 / 3 + s^4 / 5 + ...): the series after 1/3 in plain doubles, up to
    // s^32 / 33 (s^2 < 0.03, so the rest is below 2^-80).
    const double w = s.hi * s.hi;
    double tail = 0.0;
    for (int k = LOG_TERMS - 1; k >= 0; --k)
        tail = LOG_SERIES[k] + w * tail;
    const Double2 series = quickTwoSum(THIRD_HI, THIRD_LO + w * tail);
    const Double2 t = multiply(multiply(s, s), series);
    Double2 result = add(s, multiply(s, t));
    result.hi *= 2.0;
    result.lo *= 2.0;
    if (k == 0)
        return result;
    const Double2 kLn2 = quickTwoSum(k * LN2_HI, k * LN2_LO);
    return add(kLn2, result);
}

// exp(z) for |z.hi| below 746, rounded once at the end (twice when the result is subnormal).
inline double expDouble2(Double2 z) {
    // z = n ln 2 + r with |r| <= ln 2 / 2; both products with LN2_HI are exact, and so is the
    // difference, as z.hi lies within ln 2 / 2 of n ln 2.
    const double n = std::floor(z.hi * INV_LN2 + 0.5);
    const Double2 r = twoSum(z.hi - n * LN2_HI, z.lo - n * LN2_LO);
    const double t = r.hi;
    // exp(t) = 1 + t + t^2 / 2 + t^3 (1/6 + t/24 + ...): the tail in plain doubles, up to t^17 / 17!.
    double tail = 0.0;
    for (int k = EXP_TERMS - 1; k >= 3; --k)
        tail = INVERSE_FACTORIAL[k] + t * tail;
    const Double2 square = twoProduct(t, t);
    Double2 sum = twoSum(1.0, t);
    sum = add(sum, Double2{0.5 * square.hi, 0.5 * square.lo});
    // exp(t + r.lo) = exp(t) (1 + r.lo) to far below an ulp.
    const double rest = sum.lo + (t * square.hi * tail + r.lo * (1.0 + t));
    return std::ldexp(sum.hi + rest, static_cast<int>(n));
}

// pi / 2 in three parts of 33, 33 and 53 bits: n times either of the first two is exact for n < 2^20.
inline constexpr double PIO2_1 = 1.57079632673412561417e+00;
inline constexpr double PIO2_2 = 6.07710050630396597660e-11;
inline constexpr double PIO2_3 = 2.02226624871116645580e-21;
inline constexpr double TWO_OVER_PI = 6.36619772367581382433e-01;
inline constexpr double TWO_PI = 6.28318530717958623200e+00;
// Beyond this the reduction below loses exactness; such angles are first taken modulo TWO_PI (an exact
// operation, so still the same on every machine, though no longer close to the true remainder).
inline constexpr double REDUCTION_LIMIT = 823550.0; // about 2^19 pi / 2

// x = n pi/2 + r; returns n mod 4 and r as a double-double with |r| <= pi/4 (and a little).
inline int reduceQuarterTurns(double x, Double2& r) {
    if (std::fabs(x) > REDUCTION_LIMIT)
        x = std::fmod(x, TWO_PI);
    if (std::fabs(x) <= 0.7853981633974483) {
        r = {x, 0.0};
        return 0;
    }
    const double n = std::floor(x * TWO_OVER_PI + 0.5);
    const double a = x - n * PIO2_1; // exact
    const Double2 b = twoSum(a, -(n * PIO2_2));
    r = quickTwoSum(b.hi, b.lo - n * PIO2_3);
    const auto quarter = static_cast<long long>(n) % 4;
    return static_cast<int>(quarter < 0 ? quarter + 4 : quarter);
}

// Taylor coefficients (-1)^k / (2k+1)! and (-1)^k / (2k)!, k = 0 .. 11.
struct TrigCoefficients {
    double sine[12];
    double cosine[12];
};

inline constexpr TrigCoefficients TRIG = [] {
    TrigCoefficients t{};
    double factorial = 1.0;
    for (int k = 0; k < 12; ++k) {
        const double sign = k % 2 == 0 ? 1.0 : -1.0;
        if (k > 0)
            factorial *= 2 * k;
        t.cosine[k] = sign / factorial;
        factorial *= 2 * k + 1;
        t.sine[k] = sign / factorial;
    }
    return t;
}();

// sin(r) and cos(r) for |r| <= pi/4 (and a little).
inline double sineKernel(Double2 r) {
    const TrigCoefficients& c = TRIG;
    const double x = r.hi;
    const double w = x * x;
    double tail = 0.0;
    for (int k = 11; k >= 1; --k)
        tail = c.sine[k] + w * tail;
    // sin(x + lo) = sin(x) + lo cos(x), with cos(x) ~ 1 - x^2/2 to far below an ulp of the result.
    return x + (x * w * tail + r.lo * (1.0 - 0.5 * w));
}

inline double cosineKernel(Double2 r) {
    const TrigCoefficients& c = TRIG;
    const double x = r.hi;
    const double w = x * x;
    double tail = 0.0;
    for (int k = 11; k >= 2; --k)
        tail = c.cosine[k] + w * tail;
    // 1 - w/2 rounded, with what the rounding lost added back (w/2 reaches 0.31).
    const double half = 0.5 * w;
    const double v = 1.0 - half;
    return v + (((1.0 - v) - half) + (w * w * tail - x * r.lo));
}

// sin(quarter pi/2 + r): the kernels in the order the quarter turns bring them.
inline double sineOfQuarterTurns(int quarter, Double2 r) {
    switch (quarter % 4) {
    case 0:
        return sineKernel(r);
    case 1:
        return cosineKernel(r);
    case 2:
        return -sineKernel(r);
    default:
        return -cosineKernel(r);
    }
}

} // namespace detail

// The natural logarithm, as std::log for every input.
inline double log(double x) {
    if (std::isnan(x))
        return x;
    if (x < 0.0)
        return std::numeric_limits<double>::quiet_NaN();
    if (x == 0.0)
        return -std::numeric_limits<double>::infinity();
    if (std::isinf(x))
        return x;
    const detail::Double2 l = detail::logDouble2(x);
    return l.hi + l.lo;
}

namespace detail {

// x^y for a finite x > 0 and a finite y other than 0 the careful way: log and exp carried far (the
// result a small fraction of an ulp off before its one rounding), for the inputs the short way leaves.
inline double carefulPositivePow(double x, double y) {
    const Double2 l = logDouble2(x);
    // Far out of range the result is infinite or zero whatever the last bits; in range, |y| is small
    // enough for the exact product.
    const double estimate = y * l.hi;
    if (estimate > 710.0)
        return std::numeric_limits<double>::infinity();
    if (estimate < -746.0)
        return 0.0;
    const Double2 p = twoProduct(l.hi, y);
    const Double2 z = quickTwoSum(p.hi, p.lo + l.lo * y);
    return expDouble2(z);
}

// The same, the short way whenever it can vouch for the correctly rounded result (nearly always).
inline double positivePow(double x, double y) {
    double result = 0.0;
    if (x >= std::numeric_limits<double>::min() && fast::positivePow(x, y, result))
        return result;
    return carefulPositivePow(x, y);
}

} // namespace detail

// x to the power y, with the special cases of std::pow (IEEE 754).
inline double pow(double x, double y) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    if (y == 0.0 || x == 1.0)
        return 1.0;
    if (y == 1.0) // a gamma of 1, the default
        return x;
    // The common case first: a positive finite x and a finite y (NaN fails both tests).
    if (x > 0.0 && x <= std::numeric_limits<double>::max() &&
        std::fabs(y) <= std::numeric_limits<double>::max())
        return detail::positivePow(x, y);
    if (std::isnan(x) || std::isnan(y))
        return x + y;
    if (std::isinf(y)) {
        const double ax = std::fabs(x);
        if (ax == 1.0)
            return 1.0;
        return (ax < 1.0) == (y < 0.0) ? infinity : 0.0;
    }
    const bool yInteger = std::floor(y) == y;
    const bool yOdd = yInteger && std::fabs(y) < 9007199254740992.0 && std::fmod(y, 2.0) != 0.0;
    if (x == 0.0) {
        if (y < 0.0)
            return yOdd ? 1.0 / x : infinity; // 1 / -0 is -infinity
        return yOdd ? x : 0.0;
    }
    if (std::isinf(x)) {
        if (x > 0.0)
            return y < 0.0 ? 0.0 : infinity;
        if (y < 0.0)
            return yOdd ? -0.0 : 0.0;
        return yOdd ? -infinity : infinity;
    }
    double sign = 1.0;
    if (x < 0.0) {
        if (!yInteger)
            return std::numeric_limits<double>::quiet_NaN();
        if (yOdd)
            sign = -1.0;
        x = -x;
        if (x == 1.0) // (-1)^y: y may be too large for the product below
            return sign;
    }
    return sign * detail::positivePow(x, y);
}

// The sine and cosine, as std::sin and std::cos for every input (NaN for infinities).
inline double sin(double x) {
    if (!std::isfinite(x))
        return x - x;
    if (x == 0.0) // keeps the sign of zero
        return x;
    detail::Double2 r{};
    const int quarter = detail::reduceQuarterTurns(x, r);
    return detail::sineOfQuarterTurns(quarter, r);
}

inline double cos(double x) {
    if (!std::isfinite(x))
        return x - x;
    detail::Double2 r{};
    // cos(x) = sin(x + pi/2): one quarter turn further.
    const int quarter = detail::reduceQuarterTurns(x, r);
    return detail::sineOfQuarterTurns(quarter + 1, r);
}

} // namespace host::math
