#pragma once

// The error function from a table the compiler makes: cubic Hermite pieces through its exact values
// and slopes every 1/32, within 2e-8 of it, for a few multiplications. A star's share of a box is a
// difference of these, so shares of boxes that tile the plane still add up to the whole exactly (a
// telescoping sum needs only the right values at the ends); and erf(-x) = -erf(x) bit for bit, so a
// star on a corner splits evenly.

#include "render/star_population/portable_functions.h"

#include <array>
#include <cmath>

namespace nightdust::stars {

namespace detail {

inline constexpr int ERF_STEPS_PER_UNIT = 32;
inline constexpr int ERF_NODES = static_cast<int>(ERF_SATURATION) * ERF_STEPS_PER_UNIT + 1;

struct ErfTable {
    std::array<double, ERF_NODES> value;
    std::array<double, ERF_NODES> slope; // the derivative times the step
};

inline constexpr ErfTable ERF_TABLE = [] {
    ErfTable table{};
    const double step = 1.0 / ERF_STEPS_PER_UNIT;
    for (int k = 0; k < ERF_NODES; ++k) {
        const double x = k * step;
        table.value[k] = k + 1 == ERF_NODES ? 1.0 : preciseErf(x);
        table.slope[k] = TWO_OVER_ROOT_PI * expOfNegative(-x * x) * step;
    }
    return table;
}();

} // namespace detail

inline double tabulatedErf(double x) {
    if (std::isnan(x))
        return x;
    const double a = std::fabs(x);
    double result = 1.0;
    if (a < detail::ERF_SATURATION) {
        const double t = a * detail::ERF_STEPS_PER_UNIT;
        const int k = static_cast<int>(t);
        const double u = t - k;
        const double v = 1.0 - u;
        const detail::ErfTable& table = detail::ERF_TABLE;
        // The Hermite basis with its two value weights summing to 1, as a step up from the node below,
        // which keeps the pieces rising in the last bits where the nodes are all but equal.
        const double rise = u * u * (3.0 - 2.0 * u) * (table.value[k + 1] - table.value[k]) +
                            u * v * (v * table.slope[k] - u * table.slope[k + 1]);
        result = table.value[k] + rise;
        // Near the saturation the sum rounds to an ulp above 1 (a compare, not a call to fmin: the sum
        // is never NaN here).
        result = result < 1.0 ? result : 1.0;
    }
    return x < 0.0 ? -result : result;
}

} // namespace nightdust::stars
