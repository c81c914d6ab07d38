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
        EXPECT_NEAR(portableErf(x), std::erf(x), 1e-15);
        EXPECT_EQ(portableErf(-x), -portableErf(x));
    }
    for (double x : {1e-300, 1e-10, 2.5 - 1e-15, 2.5, 5.999999, 6.0, 30.0}) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(portableErf(x), std::erf(x), 1e-15 * std::max(1e-300, std::fabs(std::erf(x))));
    }
    EXPECT_EQ(portableErf(0.0), 0.0);
    EXPECT_TRUE(std::isnan(portableErf(std::nan(""))));
}

// The tail of erfc, where the continued fraction is used, to its relative precision.
TEST(PortableFunctions, ComplementInTheTailIsRelativelyPrecise) {
    for (double x = 2.5; x < 6.0; x += 0.125) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(detail::erfcContinuedFraction(x) / std::erfc(x), 1.0, 1e-14);
    }
}

TEST(PortableFunctions, ExponentialMatchesTheLibrary) {
    for (double x = -800.0; x <= 709.7; x += 0.37) {
        SCOPED_TRACE(x);
        const double expected = std::exp(x);
        EXPECT_NEAR(portableExp(x), expected, expected * 4e-16);
    }
}

} // namespace
