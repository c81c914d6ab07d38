#pragma once

// The exponential and the error function for a star's brightness, colour and profile, with the same
// bits on every machine: plain double arithmetic, a fixed number of terms in every branch, no library
// transcendental. The error function is constexpr so its table can be made by the compiler.

#include <host/maths/portable_math.h>

#include <cmath>
#include <limits>

namespace nightdust::stars {

// e^x; 0 below -745 and infinity above 710, as std::exp.
inline double portableExp(double x) {
    if (std::isnan(x))
        return x;
    if (x < -745.0)
        return 0.0;
    if (x > 710.0)
        return std::numeric_limits<double>::infinity();
    return host::math::detail::expDouble2({x, 0.0});
}

namespace detail {

inline constexpr double TWO_OVER_ROOT_PI = 1.1283791670955126;
inline constexpr double ONE_OVER_ROOT_PI = 0.5641895835477563;
// Beyond this erf(x) rounds to 1: erfc(6) is 2e-17, below half an ulp of 1.
inline constexpr double ERF_SATURATION = 6.0;
// Below this the series, above it the continued fraction, each with this many terms: enough for the
// series at the limit (terms grow until 2n + 1 passes 2x^2) and for the fraction just above it.
inline constexpr double ERF_SERIES_LIMIT = 2.5;
inline constexpr int ERF_TERMS = 60;

// e^x for x in [-700, 0], constexpr: x = n ln 2 + r with |r| <= ln 2 / 2, e^r by its Taylor series,
// then n exact halvings. Within a few ulp.
constexpr double expOfNegative(double x) {
    constexpr double LN2_HI = 6.93147180369123816490e-01; // low bits zero: n * LN2_HI is exact
    constexpr double LN2_LO = 1.90821492927058770002e-10;
    constexpr double INV_LN2 = 1.44269504088896338700e+00;
    const int n = static_cast<int>(-x * INV_LN2 + 0.5);
    const double r = (x + n * LN2_HI) + n * LN2_LO;
    double sum = 1.0;
    for (int k = 18; k >= 1; --k)
        sum = 1.0 + sum * r / k;
    for (int k = 0; k < n; ++k)
        sum *= 0.5;
    return sum;
}

// erf(x) = 2/sqrt(pi) e^-x^2 (x + 2x^3/3 + 4x^5/15 + ...): every term positive, so nothing cancels.
constexpr double erfSeries(double x, int terms) {
    const double twoSquare = 2.0 * x * x;
    double term = x;
    double sum = x;
    for (int n = 1; n < terms; ++n) {
        term *= twoSquare / (2 * n + 1);
        sum += term;
    }
    return TWO_OVER_ROOT_PI * expOfNegative(-x * x) * sum;
}

// erfc(x) = e^-x^2 / sqrt(pi) / (x + (1/2) / (x + 1 / (x + (3/2) / (x + ...)))), from its tail.
constexpr double erfcContinuedFraction(double x) {
    double denominator = x;
    for (int k = ERF_TERMS; k >= 1; --k)
        denominator = x + (0.5 * k) / denominator;
    return ONE_OVER_ROOT_PI * expOfNegative(-x * x) / denominator;
}

} // namespace detail

// The error function, to within a few units in the last place of 1; too slow for every sample (the
// profile reads it from a table made of it).
constexpr double preciseErf(double x) {
    if (x != x)
        return x;
    const double a = x < 0.0 ? -x : x;
    double result = 1.0;
    if (a < detail::ERF_SERIES_LIMIT)
        result = detail::erfSeries(a, detail::ERF_TERMS);
    else if (a < detail::ERF_SATURATION)
        result = 1.0 - detail::erfcContinuedFraction(a);
    return x < 0.0 ? -result : result;
}

} // namespace nightdust::stars
