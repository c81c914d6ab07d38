// The portable elementary functions: accurate to within an ulp, the special cases of the standard
// library, and results pinned bit for bit, since a render must not depend on the machine.
#include <host/maths/inverse_trig.h>
#include <host/maths/portable_math.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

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

// The inverse functions serve the places and angles of masks in sky space: a few ulps is plenty there,
// the sameness of the bits is what counts.
TEST(PortableMath, InverseFunctionsAreWithinAFewUlps) {
    std::mt19937_64 random(29);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    double worst[4] = {};
    for (int i = 0; i < 100000; ++i) {
        const double x = std::ldexp(unit(random), exponent(random));
        worst[0] = std::max(worst[0], ulpError(host::math::atan(x), atanl(x)));
        const double a = unit(random),
                     b = i % 3 == 0 ? std::ldexp(unit(random), exponent(random)) : unit(random);
        worst[1] = std::max(worst[1], ulpError(host::math::atan2(a, b), atan2l(a, b)));
        worst[2] = std::max(worst[2], ulpError(host::math::asin(a), asinl(a)));
        worst[3] = std::max(worst[3], ulpError(host::math::acos(a), acosl(a)));
    }
    const char* names[4] = {"atan", "atan2", "asin", "acos"};
    for (int k = 0; k < 4; ++k)
        EXPECT_LE(worst[k], 8.0) << names[k];

    const double PI = 3.141592653589793;
    const struct {
        double got, expected;
    } exact[] = {
        {host::math::atan2(0.0, -1.0), PI}, {host::math::atan2(-1.0, 0.0), -PI / 2},
        {host::math::atan2(0.0, 0.0), 0.0}, {host::math::atan(INF), PI / 2},
        {host::math::atan(-INF), -PI / 2},  {host::math::asin(1.0), PI / 2},
        {host::math::acos(1.0), 0.0},       {host::math::acos(-1.0), PI},
        {host::math::asin(1.5), PI / 2},    {host::math::acos(-7.0), PI}, // clamped
    };
    for (const auto& c : exact)
        EXPECT_EQ(c.got, c.expected);
    EXPECT_TRUE(std::isnan(host::math::atan2(NaN, 1.0)));
    EXPECT_TRUE(std::isnan(host::math::asin(NaN)));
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
        // 0x...70 before the short way: the exact value lies 0.47 ulp above 0x...6f, 0.53 below 0x...70.
        {"pow", 0.28146701014688069, 5.737977841017976, 0x3f46b6902d65ba6full},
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
        {"atan", 0.29999999999999999, 0, 0x3fd2a73a661eaf06ull},
        {"atan", -7.5, 0, 0xbff7030cf9403196ull},
        {"atan2", 0.20000000000000001, -0.90000000000000002, 0x40076225d32abdbcull},
        {"atan2", -3, 0.001, 0xbff9209dcdc8c77aull},
        {"asin", 0.60999999999999999, 0, 0x3fe4fe72c7c6f17aull},
        {"acos", -0.999, 0, 0x4008c66280ae928eull},
    };
    for (const Case& c : cases) {
        const double got = c.function == "pow"     ? host::math::pow(c.x, c.y)
                           : c.function == "log"   ? host::math::log(c.x)
                           : c.function == "sin"   ? host::math::sin(c.x)
                           : c.function == "atan"  ? host::math::atan(c.x)
                           : c.function == "atan2" ? host::math::atan2(c.x, c.y)
                           : c.function == "asin"  ? host::math::asin(c.x)
                           : c.function == "acos"  ? host::math::acos(c.x)
                                                   : host::math::cos(c.x);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got), c.bits)
            << c.function << "(" << c.x << ", " << c.y << ")";
    }
}

// A wide type for reference values: IEEE quadruple precision (113 bits) where the compiler has it.
#if __LDBL_MANT_DIG__ >= 113
using Wide = long double;
#define NIGHTDUST_HAS_WIDE 1
#elif defined(__SIZEOF_FLOAT128__)
using Wide = __float128;
#define NIGHTDUST_HAS_WIDE 1
#endif

#ifdef NIGHTDUST_HAS_WIDE
// log and exp in the wide type, to about 2^-100: plain series, slow and simple.
Wide wideLog(Wide x) {
    const Wide ln2 = [] {
        const Wide s = Wide(1) / 3;
        Wide sum = 0;
        for (int k = 60; k >= 0; --k)
            sum = Wide(1) / (2 * k + 1) + s * s * sum;
        return 2 * s * sum;
    }();
    int k = 0;
    for (; x > Wide(1.5); x /= 2)
        ++k;
    for (; x < Wide(0.75); x *= 2)
        --k;
    const Wide s = (x - 1) / (x + 1);
    Wide sum = 0;
    for (int i = 60; i >= 0; --i)
        sum = Wide(1) / (2 * i + 1) + s * s * sum;
    return 2 * s * sum + k * ln2;
}

Wide wideExp(Wide z) {
    int halvings = 0;
    for (; z > Wide(0.001) || z < Wide(-0.001); z /= 2)
        ++halvings;
    Wide sum = 1;
    for (int k = 25; k >= 1; --k)
        sum = 1 + z / k * sum;
    for (; halvings > 0; --halvings)
        sum *= sum;
    return sum;
}

Wide widePow(double x, double y) {
    return wideExp(Wide(y) * wideLog(Wide(x)));
}

// The distance of `got` from `exact` in ulps of `got`.
double wideUlps(double got, Wide exact) {
    const double ulp = std::nextafter(std::fabs(got), INF) - std::fabs(got);
    const Wide d = Wide(got) - exact;
    return static_cast<double>((d < 0 ? -d : d) / Wide(ulp));
}

// Inputs across what the renderer and the host ask for: gammas on [0, 1] both ways, x close to 1 on
// both sides, tiny x, and the whole range of results.
struct PowInput {
    double x;
    double y;
};

std::vector<PowInput> powInputs(int count) {
    std::mt19937_64 random(23);
    std::uniform_real_distribution<double> unit(0.0, 1.0), gamma(0.05, 8.0), exponent(-700.0, 700.0),
        nearOne(-1e-3, 1e-3), power(-1.5, 1.5);
    std::vector<PowInput> inputs;
    for (int i = 0; i < count; ++i) {
        switch (i % 5) {
        case 0:
            inputs.push_back({unit(random), gamma(random)});
            break;
        case 1:
            inputs.push_back({unit(random), 1.0 / gamma(random)});
            break;
        case 2:
            inputs.push_back({1.0 + nearOne(random) * unit(random) * unit(random), 1e3 * power(random)});
            break;
        case 3:
            inputs.push_back({std::exp(exponent(random)), power(random)});
            break;
        default:
            inputs.push_back({std::ldexp(1.0 + unit(random), -1000 + static_cast<int>(unit(random) * 30)),
                              0.01 + 0.7 * unit(random)});
            break;
        }
    }
    return inputs;
}

TEST(PortablePow, TheShortWayStaysWithinItsBound) {
    // The rounding check is only sound if the unrounded value really lies within the bound it gives.
    double worst = 0.0;
    int checked = 0;
    for (const PowInput& in : powInputs(100000)) {
        host::math::detail::fast::Unrounded u{};
        if (!(in.x >= std::numeric_limits<double>::min()) ||
            !host::math::detail::fast::unroundedPow(in.x, in.y, u))
            continue;
        ++checked;
        const Wide value = (Wide(u.value.hi) + Wide(u.value.lo)) * Wide(u.scale);
        const Wide exact = widePow(in.x, in.y);
        const Wide relative = (value - exact) / exact;
        const double ratio = static_cast<double>((relative < 0 ? -relative : relative) / Wide(u.bound));
        worst = std::max(worst, ratio);
        ASSERT_LT(ratio, 0.5) << "pow(" << in.x << ", " << in.y << ")";
    }
    EXPECT_GT(checked, 90000);
    RecordProperty("worst error over bound", std::to_string(worst));
}

TEST(PortablePow, CorrectlyRoundedOrAsCarefulAsBefore) {
    // Every result is the careful way's, or correctly rounded where the careful way was not: a last bit
    // may move, but only towards the exact value.
    int moved = 0;
    for (const PowInput& in : powInputs(200000)) {
        const double got = host::math::pow(in.x, in.y);
        const double careful = host::math::detail::carefulPositivePow(in.x, in.y);
        if (got == careful)
            continue;
        ++moved;
        const Wide exact = widePow(in.x, in.y);
        ASSERT_LE(wideUlps(got, exact), 0.5) << "pow(" << in.x << ", " << in.y << ")";
        ASSERT_GT(wideUlps(careful, exact), 0.5) << "pow(" << in.x << ", " << in.y << ")";
    }
    // The careful way is wrongly rounded about once in a thousand; far more moves would mean a fault.
    EXPECT_LT(moved, 2000);
}

TEST(PortablePow, TheLogarithmTableGivesExactSmallSteps) {
    // Both ends of every step of m: r = m c - 1 is exact in one double and below 2^-8.
    using host::math::detail::fast::LOG_STEPS;
    using host::math::detail::fast::LOG_TABLE;
    for (int i = 0; i < LOG_STEPS; ++i) {
        const auto& row = LOG_TABLE.row[i];
        for (double m : {1.0 + double(i) / LOG_STEPS, std::nextafter(1.0 + double(i + 1) / LOG_STEPS, 0.0)}) {
            const Wide exact = Wide(m) * Wide(row.scaledC) - 1;
            const double r = static_cast<double>(exact);
            EXPECT_EQ(Wide(r), exact) << "step " << i;
            EXPECT_LT(std::fabs(r), 0x1p-8) << "step " << i;
        }
        // -log c in a high part of 32 fraction bits and a double: about 2^-86 off.
        const double c = std::ldexp(row.scaledC, int(row.shift));
        const Wide negativeLog = Wide(row.negativeLogHi) + Wide(row.negativeLogLo);
        EXPECT_LT(std::fabs(static_cast<double>(negativeLog + wideLog(Wide(c)))), 0x1p-84) << "step " << i;
        EXPECT_EQ(row.negativeLogHi, std::ldexp(std::round(std::ldexp(row.negativeLogHi, 32)), -32));
        if (i == 0 || i == LOG_STEPS - 1) {
            EXPECT_EQ(negativeLog, Wide(0)) << "the steps next to 1 keep log(1 + r) alone";
        }
    }
}
#endif

} // namespace
