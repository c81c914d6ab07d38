#pragma once

// The exponential and the error function for a star's brightness, colour and profile, with the same
// bits on every machine: plain double arithmetic over the portable exponential, a fixed number of
// terms in every branch, no library transcendental.

#include <host/maths/portable_math.h>

#include <cmath>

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
// Below this the series converges within 60 terms, above it the continued fraction within 60.
inline constexpr double ERF_SERIES_LIMIT = 2.5;
inline constexpr int ERF_TERMS = 60;

// erf(x) = 2/sqrt(pi) e^-x^2 (x + 2x^3/3 + 4x^5/15 + ...): every term positive, so nothing cancels.
inline double erfSeries(double x) {
    const double twoSquare = 2.0 * x * x;
    double term = x;
    double sum = x;
    for (int n = 1; n < ERF_TERMS; ++n) {
        term *= twoSquare / (2 * n + 1);
        sum += term;
    }
    return TWO_OVER_ROOT_PI * portableExp(-x * x) * sum;
}

// erfc(x) = e^-x^2 / sqrt(pi) / (x + (1/2) / (x + 1 / (x + (3/2) / (x + ...)))), evaluated from its
// tail.
inline double erfcContinuedFraction(double x) {
    double denominator = x;
    for (int k = ERF_TERMS; k >= 1; --k)
        denominator = x + (0.5 * k) / denominator;
    return ONE_OVER_ROOT_PI * portableExp(-x * x) / denominator;
}

} // namespace detail

// The error function, to within a few units in the last place of 1.
inline double portableErf(double x) {
    if (std::isnan(x))
        return x;
    const double a = std::fabs(x);
    double result = 1.0;
    if (a < detail::ERF_SERIES_LIMIT)
        result = detail::erfSeries(a);
    else if (a < detail::ERF_SATURATION)
        result = 1.0 - detail::erfcContinuedFraction(a);
    return x < 0.0 ? -result : result;
}

} // namespace nightdust::stars
