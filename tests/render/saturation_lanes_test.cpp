// The grading's saturation step on vector lanes against the host's conversions, bit for bit: every
// colour the kernel says it did has the bits of RGB to HSV, the saturation scaled and clamped, and HSV
// to RGB; it does exactly the colours whose channels and their spread are finite.

#include "forced_lane_path.h"

#include "render/simd/lane_path.h"
#include "render/simd/saturation_lanes.h"

#include <host/maths/color_conversion.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using namespace nightdust;
using lanes::LanePath;

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double BIG = std::numeric_limits<double>::max();
const double NAN_VALUE = std::nan("");
// The grading's factor is 1 + saturation; the extremes and a NaN take the same arithmetic.
const double FACTORS[] = {1.0, 0.0, 0.4, 1.6, 2.0, 1e300, INF, NAN_VALUE};

host::Color scalarStep(host::Color c, double factor) {
    host::Color hsv = host::rgbToHsv(c);
    hsv.g = std::min(1.0, std::max(0.0, hsv.g * factor));
    return host::hsvToRgb(hsv);
}

// Colours a render hands the grading: grey, saturated, every hue sector and its edges, negative
// channels, signed zeros, the largest doubles (a spread that overflows) and non-finite channels.
std::vector<host::Color> colours() {
    std::vector<host::Color> list = {
        {0.0, 0.0, 0.0},  {-0.0, 0.0, -0.0},  {0.5, 0.5, 0.5},    {1.0, 0.0, 0.0},       {0.0, 1.0, 0.0},
        {0.0, 0.0, 1.0},  {1.0, 1.0, 0.0},    {0.0, 1.0, 1.0},    {1.0, 0.0, 1.0},       {0.3, 0.2, 0.1},
        {-0.2, 0.4, 0.1}, {-1.0, -2.0, -0.5}, {0.5, 0.5, 0.4996}, {0.2, 0.2, 0.2001},    {BIG, -BIG, 0.0},
        {BIG, 0.0, 0.0},  {INF, 0.5, 0.2},    {0.1, -INF, 0.3},   {NAN_VALUE, 0.1, 0.2}, {2.0, 5.0, 3.0}};
    std::mt19937_64 random(29);
    std::uniform_real_distribution<double> unit(-0.2, 1.5);
    for (int i = 0; i < 4000; ++i)
        list.push_back({unit(random), unit(random), unit(random)});
    for (int i = 0; i < 300; ++i) { // nearly grey: the grey branch's edge
        const double v = unit(random);
        list.push_back({v, v * (1.0 - 0.002 * unit(random)), v});
    }
    return list;
}

bool finiteStep(host::Color c) {
    const double hi = std::max(std::max(c.r, c.g), c.b);
    const double lo = std::min(std::min(c.r, c.g), c.b);
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(hi - lo);
}

bool sameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

class SaturationLanes : public ::testing::TestWithParam<LanePath> {};

TEST_P(SaturationLanes, EveryColourDoneHasTheConversionsBitsAndTheRestAreLeft) {
    if (!lanes::lanePathAvailable(GetParam()))
        GTEST_SKIP() << "this processor has no " << lanes::lanePathName(GetParam());
    const lanes::SaturationLaneKernel kernel = lanes::saturationKernel(GetParam());
    ASSERT_NE(kernel, nullptr);
    const std::vector<host::Color> list = colours();
    for (const double factor : FACTORS) {
        long done = 0;
        constexpr int ROOM = lanes::SATURATION_GROUP;
        for (std::size_t i = 0; i + ROOM <= list.size(); i += 3) {
            // 1 to ROOM colours, black past the count.
            const int count = 1 + static_cast<int>(i % ROOM);
            double r[ROOM] = {}, g[ROOM] = {}, b[ROOM] = {};
            for (int k = 0; k < count; ++k) {
                r[k] = list[i + k].r;
                g[k] = list[i + k].g;
                b[k] = list[i + k].b;
            }
            const unsigned bits = kernel(r, g, b, count, factor);
            ASSERT_EQ(bits >> count, 0u) << count << " colours";
            for (int k = 0; k < count; ++k) {
                const host::Color in = list[i + k];
                const bool laneDone = bits >> k & 1u;
                ASSERT_EQ(laneDone, finiteStep(in)) << in.r << ", " << in.g << ", " << in.b;
                const host::Color expected = laneDone ? scalarStep(in, factor) : in;
                ASSERT_TRUE(sameBits(r[k], expected.r) && sameBits(g[k], expected.g) &&
                            sameBits(b[k], expected.b))
                    << "(" << in.r << ", " << in.g << ", " << in.b << ") at factor " << factor << ": ("
                    << r[k] << ", " << g[k] << ", " << b[k] << ") instead of (" << expected.r << ", "
                    << expected.g << ", " << expected.b << ")";
                done += laneDone;
            }
        }
        EXPECT_GT(done, 0) << "factor " << factor;
    }
}

INSTANTIATE_TEST_SUITE_P(VectorPaths, SaturationLanes, ::testing::Values(LanePath::Avx2, LanePath::Avx512),
                         [](const auto& info) { return testsupport::lanePathLabel(info.param); });

} // namespace
