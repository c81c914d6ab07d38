#pragma once

// Inverse sine, cosine and tangent from IEEE's exactly rounded operations alone (add, subtract,
// multiply, divide, square root), so that they give the same bits on every platform and standard
// library, as the rest of host::math does. Accurate to a few units in the last place: enough for the
// places and angles of masks, where only the sameness of the bits matters.

#include <cmath>

namespace host::math {

namespace detail {

inline constexpr double HALF_PI = 1.5707963267948966;
inline constexpr double PI_VALUE = 3.141592653589793;

// atan(x) for 0 <= x <= 1: the angle halved (tan(a / 2) = t / (1 + sqrt(1 + t²))) until its tangent is
// at most 0.1 (three times at most, pi / 32), where the odd series converges fast, then doubled back.
inline double atanUnit(double x) {
    double t = x;
    double times = 1.0;
    while (t > 0.1 && times < 8.0) {
        t = t / (1.0 + std::sqrt(1.0 + t * t));
        times = times * 2.0;
    }
    const double t2 = t * t;
    // The series t - t³/3 + t⁵/5 - ..., from its smallest term up; at t <= tan(pi / 32) its 12th term
    // is far below the last place.
    double sum = 0.0;
    for (int k = 11; k >= 0; --k) {
        const double term = 1.0 / (2.0 * k + 1.0);
        sum = (k % 2 == 0 ? term : -term) + t2 * sum;
    }
    return times * (t * sum);
}

} // namespace detail

// The arc tangent of x, in [-pi/2, pi/2]; NaN for NaN.
inline double atan(double x) {
    if (std::isnan(x))
        return x;
    const double a = std::fabs(x);
    const double angle = a <= 1.0 ? detail::atanUnit(a) : detail::HALF_PI - detail::atanUnit(1.0 / a);
    return x < 0.0 ? -angle : angle;
}

// The angle of the point (x, y) from the +x axis, in [-pi, pi]; 0 at the origin, NaN when either is.
inline double atan2(double y, double x) {
    if (std::isnan(x) || std::isnan(y))
        return x + y;
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    if (ax == 0.0 && ay == 0.0)
        return 0.0;
    double angle;
    if (ay <= ax)
        angle = detail::atanUnit(ay / ax);
    else
        angle = detail::HALF_PI - detail::atanUnit(ax / ay);
    if (x < 0.0)
        angle = detail::PI_VALUE - angle;
    return y < 0.0 ? -angle : angle;
}

// The arc sine of s, in [-pi/2, pi/2], s clamped to [-1, 1].
inline double asin(double s) {
    if (std::isnan(s))
        return s;
    const double c = s < -1.0 ? -1.0 : (s > 1.0 ? 1.0 : s);
    return atan2(c, std::sqrt((1.0 - c) * (1.0 + c)));
}

// The arc cosine of c, in [0, pi], c clamped to [-1, 1].
inline double acos(double c) {
    if (std::isnan(c))
        return c;
    const double k = c < -1.0 ? -1.0 : (c > 1.0 ? 1.0 : c);
    return atan2(std::sqrt((1.0 - k) * (1.0 + k)), k);
}

} // namespace host::math
