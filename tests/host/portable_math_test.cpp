// The portable elementary functions: accurate to within an ulp, the special cases of the standard
// library, and results pinned bit for bit, since a render must not depend on the machine.
#include <host/portable_math.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The distance from `got` to the exact value, in ulps of the double nearest to it.
double ulpError(double got, long double exact) {
    const double nearest = static_cast<double>(exact);
    if (got == nearest)
        return 0.0;
    const double ulp = std::nextafter(std::fabs(nearest), INF) - std::fabs(nearest);
    return static_cast<double>(std::fabs(static_cast<long double>(got) - exact) / ulp);
}

TEST(PortableMath, WithinAnUlpOfTheExactValue) {
    // The x87 functions of long double serve as the exact values: 11 more bits than a double.
    ASSERT_GE(std::numeric_limits<long double>::digits, 64);
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> unit(0.0, 1.0), gamma(0.05, 8.0), exponent(-700.0, 700.0),
        angle(-50.0, 50.0), wideAngle(-8e5, 8e5);
    double worst[5] = {};
    for (int i = 0; i < 200000; ++i) {
        const double x = unit(random), y = gamma(random);
        worst[0] = std::max(worst[0], ulpError(host::math::pow(x, y), powl(x, y)));
        const double base = std::exp(exponent(random)), power = 3.0 * (unit(random) - 0.5);
        worst[1] = std::max(worst[1], ulpError(host::math::pow(base, power), powl(base, power)));
        worst[2] = std::max(worst[2], ulpError(host::math::log(base), logl(base)));
        const double a = i % 2 == 0 ? angle(random) : wideAngle(random);
        worst[3] = std::max(worst[3], ulpError(host::math::sin(a), sinl(a)));
        worst[4] = std::max(worst[4], ulpError(host::math::cos(a), cosl(a)));
    }
    const char* names[5] = {"pow on [0, 1]", "pow across the range", "log", "sin", "cos"};
    for (int k = 0; k < 5; ++k)
        EXPECT_LE(worst[k], 1.0) << names[k];
}

TEST(PortableMath, SpecialCasesAreThoseOfTheStandardLibrary) {
    const double values[] = {0.0, -0.0, 1.0,  -1.0, 2.0,   -2.0,   -3.0,   0.5,    -0.5, 3.0,
                             0.1, INF,  -INF, NaN,  1e308, -1e308, 5e-324, 1e-310, 1e-5, -7.5};
    for (double x : values) {
        for (double y : values) {
            const double got = host::math::pow(x, y);
            const double expected = std::pow(x, y);
            if (std::isnan(expected)) {
                EXPECT_TRUE(std::isnan(got)) << "pow(" << x << ", " << y << ")";
            } else if (expected == 0.0 || std::isinf(expected) || std::fabs(expected) == 1.0) {
                // Zeros (with their sign), infinities and ones are exact cases.
                EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected))
                    << "pow(" << x << ", " << y << ") = " << got << ", not " << expected;
            } else {
                EXPECT_LE(ulpError(got, powl(x, y)), 1.0) << "pow(" << x << ", " << y << ")";
            }
        }
        const bool finite = std::isfinite(x);
        EXPECT_EQ(std::isnan(host::math::sin(x)), !finite) << x;
        EXPECT_EQ(std::isnan(host::math::cos(x)), !finite) << x;
        const double logExpected = std::log(x);
        const double logGot = host::math::log(x);
        EXPECT_TRUE(logGot == logExpected || (std::isnan(logGot) && std::isnan(logExpected)))
            << "log(" << x << ")";
    }
    EXPECT_EQ(std::bit_cast<std::uint64_t>(host::math::sin(-0.0)), std::bit_cast<std::uint64_t>(-0.0));
}

TEST(PortableMath, TheSameBitsEverywhere) {
    // Worked out once; any machine, compiler or optimisation level must give exactly these.
    struct Case {
        std::string function;
        double x;
        double y;
        std::uint64_t bits;
    };
    const Case cases[] = {
        {"pow", 0.5, 2.2000000000000002, 0x3fcbdb8cdadbe11full},
        {"pow", 0.28146701014688069, 5.737977841017976, 0x3f46b6902d65ba70ull},
        {"pow", 0.90000000000000002, 0.45454545454545453, 0x3fee80ec0781a987ull},
        {"pow", 1e-300, 0.01, 0x3f50624dd2f1a9fbull},
        {"pow", 3.7000000000000002, -4.25, 0x3f6f841fd3939f1full},
        {"log", 0.10000000000000001, 0, 0xc0026bb1bbb55515ull},
        {"log", 9.9999999999999694e-311, 0, 0xc0864e69394d9508ull},
        {"sin", 0.29999999999999999, 0, 0x3fd2e9cd95baba33ull},
        {"sin", -2.5, 0, 0xbfe326af0dcfcab0ull},
        {"sin", 100, 0, 0xbfe03425b78c4db8ull},
        {"cos", 1, 0, 0x3fe14a280fb5068cull},
        {"cos", -7.25, 0, 0x3fe22c6f50dc3fbeull},
        {"cos", 1000000, 0, 0x3fedf9df9908b334ull},
    };
    for (const Case& c : cases) {
        const double got = c.function == "pow"   ? host::math::pow(c.x, c.y)
                           : c.function == "log" ? host::math::log(c.x)
                           : c.function == "sin" ? host::math::sin(c.x)
                                                 : host::math::cos(c.x);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got), c.bits)
            << c.function << "(" << c.x << ", " << c.y << ")";
    }
}

} // namespace
