// The grading's gamma on vector lanes against host::math::pow, bit for bit: every lane the kernel says
// it did holds pow's bits, and it does exactly the lanes for which pow would take its short way.

#include "forced_lane_path.h"

#include "render/simd/gamma_lanes.h"
#include "render/simd/lane_path.h"

#include <host/maths/portable_math.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using namespace nightdust;
using lanes::LanePath;

namespace {

// Stands in the value list with both signs, because pow has special results for infinities and the
// lanes must leave those to it.
constexpr double INF = std::numeric_limits<double>::infinity();
// Exponents of both signs and very different sizes. Some push results out of a double's range:
// 1e200 to the power 37.5 overflows, and so does 1e-200 to the power -700.
constexpr double GAMMAS[] = {1.2, 1.0 / 2.2, 2.2, 0.5, 2.0, 3.0, -1.5, 1e-3, 37.5, -700.0, 1e-300};

// Channels a render can hand the grading: ordinary colours, and every value pow treats apart.
std::vector<double> channelValues() {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  0.5,
                                  -0.5,
                                  INF,
                                  -INF,
                                  std::nan(""),
                                  std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::min(),
                                  std::nextafter(1.0, 0.0),
                                  std::nextafter(1.0, 2.0),
                                  std::numeric_limits<double>::max(),
                                  1e-200,
                                  1e200};
    // The fixed seed repeats the same values on each run with the same standard library, so a
    // failing pair can be met again.
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 4000; ++i)
        values.push_back(unit(random));
    // The exponent runs from -1000 to 999, so these values cover most of a double's range yet stay
    // positive, normal and finite. A mantissa draw of 0.25 and an exponent draw of 0.5 give 0.75
    // times 2 to the 0, which is 0.75.
    for (int i = 0; i < 500; ++i)
        values.push_back(std::ldexp(0.5 + unit(random), static_cast<int>(unit(random) * 2000) - 1000));
    for (int i = 0; i < 500; ++i) // any bits at all
        values.push_back(std::bit_cast<double>(random()));
    return values;
}

bool takesShortWay(double x) {
    // NaN fails the comparisons, so it is turned away like zeros, negatives, subnormals and
    // infinities. The neighbours of 1.0 pass; only 1.0 itself is excluded.
    return x >= std::numeric_limits<double>::min() && x <= std::numeric_limits<double>::max() && x != 1.0;
}

class GammaLanes : public ::testing::TestWithParam<LanePath> {};

// Done exactly where pow itself would take the short way, and then with pow's bits.
void expectPowWhereDone(double x, double gamma, bool laneDone, double out, long& taken) {
    double shortWay = 0.0;
    // The range check comes first, so positivePow is asked only about positive normal numbers. Its
    // flag is what matters here; the value it writes is not used.
    const bool expected = takesShortWay(x) && host::math::detail::fast::positivePow(x, gamma, shortWay);
    ASSERT_EQ(laneDone, expected) << "pow(" << x << ", " << gamma << ")";
    if (!laneDone)
        return;
    ++taken;
    const double bits = host::math::pow(x, gamma);
    // Compared as integers, because == on doubles would let -0.0 pass for 0.0 and would never
    // accept a NaN.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(out), std::bit_cast<std::uint64_t>(bits))
        << "pow(" << x << ", " << gamma << "): " << out << " instead of " << bits;
}

TEST_P(GammaLanes, EveryLaneDoneHasPowsBitsAndTheRestAreLeft) {
    if (!lanes::lanePathAvailable(GetParam()))
        GTEST_SKIP() << "this processor has no " << lanes::lanePathName(GetParam());
    const lanes::GammaLaneKernel kernel = lanes::gammaKernel(GetParam());
    ASSERT_NE(kernel, nullptr);
    const std::vector<double> values = channelValues();
    for (double gamma : GAMMAS) {
        long taken = 0;
        // Windows of three that move by two, so neighbouring windows share a value: values at even
        // places after the first are tried in lane 2 and then in lane 0.
        for (std::size_t i = 0; i + 3 <= values.size(); i += 2) {
            const double* channel = values.data() + i;
            double out[4] = {};
            const unsigned done = kernel(channel[0], channel[1], channel[2], gamma, out);
            // An ASSERT inside the helper leaves only the helper; this wrapper stops the test at
            // the first bad lane.
            for (int lane = 0; lane < 3; ++lane)
                ASSERT_NO_FATAL_FAILURE(
                    expectPowWhereDone(channel[lane], gamma, (done >> lane) & 1u, out[lane], taken));
        }
        // Without this, a gamma for which both sides refuse every value would pass with no bits
        // compared.
        EXPECT_GT(taken, 0) << "gamma " << gamma;
    }
}

// The colours of a group of samples, 1 to 12 channels at once: the same, and nothing said of channels
// past the count.
TEST_P(GammaLanes, AGroupsChannelsHavePowsBitsToo) {
    if (!lanes::lanePathAvailable(GetParam()))
        GTEST_SKIP() << "this processor has no " << lanes::lanePathName(GetParam());
    const lanes::GammaGroupKernel kernel = lanes::gammaGroupKernel(GetParam());
    ASSERT_NE(kernel, nullptr);
    const std::vector<double> values = channelValues();
    for (double gamma : GAMMAS) {
        long taken = 0;
        for (std::size_t i = 0; i + lanes::GAMMA_GROUP_CHANNELS <= values.size(); i += 5) {
            // Steps of 5 taken modulo 12 reach every remainder, so all group sizes occur: i = 0,
            // 5, 10, 15 give 1, 6, 11 and 4 channels.
            const int count = 1 + static_cast<int>(i % lanes::GAMMA_GROUP_CHANNELS);
            double out[lanes::GAMMA_GROUP_CHANNELS] = {};
            const unsigned done = kernel(values.data() + i, count, gamma, out);
            ASSERT_EQ(done >> count, 0u) << count << " channels";
            for (int k = 0; k < count; ++k)
                ASSERT_NO_FATAL_FAILURE(
                    expectPowWhereDone(values[i + k], gamma, (done >> k) & 1u, out[k], taken));
        }
        EXPECT_GT(taken, 0) << "gamma " << gamma;
    }
}

INSTANTIATE_TEST_SUITE_P(VectorPaths, GammaLanes, ::testing::Values(LanePath::Avx2, LanePath::Avx512),
                         [](const auto& info) { return testsupport::lanePathLabel(info.param); });

} // namespace
