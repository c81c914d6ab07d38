#include "render/star_population/erf_table.h"
#include "render/star_population/portable_functions.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace nightdust::stars;

namespace {

// Across both branches of the error function and their seam, the saturation and the tails, to a few
// units in the last place of 1.
TEST(PortableFunctions, ErrorFunctionMatchesTheLibrary) {
    for (double x = -7.0; x <= 7.0; x += 1.0 / 64.0 + 1e-9) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(preciseErf(x), std::erf(x), 1e-15);
        EXPECT_EQ(preciseErf(-x), -preciseErf(x));
    }
    for (double x : {1e-300, 1e-10, 2.5 - 1e-15, 2.5, 5.999999, 6.0, 30.0}) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(preciseErf(x), std::erf(x), 1e-15 * std::max(1e-300, std::fabs(std::erf(x))));
    }
    EXPECT_EQ(preciseErf(0.0), 0.0);
    EXPECT_TRUE(std::isnan(preciseErf(std::nan(""))));
}

// The tail of erfc, where the continued fraction is used, to its relative precision.
TEST(PortableFunctions, ComplementInTheTailIsRelativelyPrecise) {
    for (double x = 2.5; x < 6.0; x += 0.125) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(detail::erfcContinuedFraction(x) / std::erfc(x), 1.0, 1e-14);
    }
}

// The table the profile reads: close to erf everywhere, exact at its nodes, odd bit for bit, never
// decreasing (a box's share is never negative) and 1 from the saturation on.
TEST(PortableFunctions, TabulatedErrorFunction) {
    double previous = -1.0;
    for (double x = -6.5; x <= 6.5; x += 1.0 / 1024.0 + 1e-10) {
        SCOPED_TRACE(x);
        const double value = tabulatedErf(x);
        EXPECT_NEAR(value, std::erf(x), 2e-8);
        EXPECT_EQ(tabulatedErf(-x), -value);
        EXPECT_GE(value, previous);
        previous = value;
    }
    for (int k = 0; k < 6 * 32; ++k)
        EXPECT_EQ(tabulatedErf(k / 32.0), preciseErf(k / 32.0)) << k;
    EXPECT_EQ(tabulatedErf(6.0), 1.0);
    EXPECT_EQ(tabulatedErf(-1e300), -1.0);
    EXPECT_EQ(tabulatedErf(0.0), 0.0);
}

// Both exponentials: the host's for every argument, the compiler's over its range.
TEST(PortableFunctions, ExponentialMatchesTheLibrary) {
    for (double x = -700.0; x <= 0.0; x += 0.29) {
        SCOPED_TRACE(x);
        const double expected = std::exp(x);
        EXPECT_NEAR(detail::expOfNegative(x), expected, expected * 1e-15);
    }
    for (double x = -800.0; x <= 709.7; x += 0.37) {
        SCOPED_TRACE(x);
        const double expected = std::exp(x);
        EXPECT_NEAR(portableExp(x), expected, expected * 4e-16);
    }
}

} // namespace
