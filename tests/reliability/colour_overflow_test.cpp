// The host's HSV conversions on colours beyond the range of a double. Grading and hue shifts send every
// colour through them; documents with a contrast of 1e308, or a star colour of 1e308 at a brightness of
// 1e308, made infinite channels, and the conversions turned them into NaN pixels.

#include <host/maths/color_conversion.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace {

using host::Color;

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double LARGEST = std::numeric_limits<double>::max();

bool hasNaN(Color c) {
    return std::isnan(c.r) || std::isnan(c.g) || std::isnan(c.b);
}

struct Overflowing {
    const char* name;
    Color rgb;
    Color hsv; // expected
};

void PrintTo(const Overflowing& c, std::ostream* os) {
    *os << c.name << ": rgb (" << c.rgb.r << ", " << c.rgb.g << ", " << c.rgb.b << ") to hsv (" << c.hsv.r
        << ", " << c.hsv.g << ", " << c.hsv.b << ")";
}

class OverflowingColourTest : public ::testing::TestWithParam<Overflowing> {};

TEST_P(OverflowingColourTest, KeepsTheRatiosAndTheValue) {
    const Color hsv = host::rgbToHsv(GetParam().rgb);
    EXPECT_FALSE(hasNaN(hsv));
    EXPECT_NEAR(hsv.r, GetParam().hsv.r, 1e-12);
    EXPECT_NEAR(hsv.g, GetParam().hsv.g, 1e-12);
    EXPECT_EQ(hsv.b, GetParam().hsv.b);
    EXPECT_FALSE(hasNaN(host::hsvToRgb(hsv)));
}

INSTANTIATE_TEST_SUITE_P(
    Colours, OverflowingColourTest,
    ::testing::Values(Overflowing{"RedUnbounded", {INF, 0.5, 0.0}, {0.0, 1.0, INF}},
                      Overflowing{"Yellow", {INF, INF, 0.0}, {1.0 / 6.0, 1.0, INF}},
                      Overflowing{"Cyan", {0.2, INF, INF}, {0.5, 1.0, INF}},
                      Overflowing{"Grey", {INF, INF, INF}, {0.0, 0.0, INF}},
                      Overflowing{"SpreadOverflows", {LARGEST, 0.0, -LARGEST}, {1.0 / 12.0, 2.0, LARGEST}}),
    [](const ::testing::TestParamInfo<Overflowing>& info) { return info.param.name; });

TEST(OverflowingColour, BackToRgbKeepsTheInfiniteChannelsAndZeroesTheOthers) {
    const Color red = host::hsvToRgb(host::rgbToHsv({INF, 0.5, 0.0}));
    EXPECT_EQ(red.r, INF);
    EXPECT_EQ(red.b, 0.0);
    const Color yellow = host::hsvToRgb({1.0 / 6.0, 1.0, INF});
    EXPECT_EQ(yellow.r, INF);
    EXPECT_EQ(yellow.g, INF);
    EXPECT_EQ(yellow.b, 0.0);
}

TEST(OverflowingColour, ANegativeInfiniteChannelLeavesTheValueFinite) {
    const Color hsv = host::rgbToHsv({5.0, 5.0, -INF});
    EXPECT_EQ(hsv.b, 5.0);
    EXPECT_NEAR(hsv.r, 1.0 / 6.0, 1e-12);
    EXPECT_GT(hsv.g, 1e300); // 1 - min / max, beyond any finite limit
    EXPECT_FALSE(hasNaN(host::hsvToRgb(hsv)));
}

TEST(OverflowingColour, FiniteColoursKeepTheirBits) {
    // The overflow handling must not touch the ordinary path.
    EXPECT_EQ(host::rgbToHsv({1, 0.5, 0}), (Color{0.5 / 6.0, 1, 1}));
    EXPECT_EQ(host::hsvToRgb({0.5 / 6.0, 1, 1}), (Color{1, 0.5, 0}));
}

} // namespace
