/*
 * Checks both colour conversions against tables of expected values, then chains them to see a
 * colour come back. Color serves both sides: for HSV, r, g and b hold hue, saturation and value,
 * with a full hue turn equal to 1. Table results pass within a small tolerance, while a few cases
 * demand exact equality.
 */
#include <host/maths/color_conversion.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using host::Color;
using host::hsvToRgb;
using host::rgbToHsv;

struct ConversionCase {
    const char* what;
    Color in;
    Color out;
};

void expectNear(const Color& actual, const Color& expected, const char* what) {
    EXPECT_NEAR(actual.r, expected.r, 1e-12) << what;
    EXPECT_NEAR(actual.g, expected.g, 1e-12) << what;
    EXPECT_NEAR(actual.b, expected.b, 1e-12) << what;
}

TEST(RgbToHsv, FollowsTheBranchesAndThresholds) {
    // For {1, 0, 0.5} red leads: (0 - 0.5) / 1 is -0.5, a sixth of that is -1/12, and adding a
    // full turn gives 11/12. Saturation is not clamped, so {1, -1, 0} has 2 / 1 = 2.
    const ConversionCase cases[] = {
        {"black", {0, 0, 0}, {0, 0, 0}},
        {"max below zero", {-1, -2, -0.5}, {0, 0, 0}},
        {"grey", {0.5, 0.5, 0.5}, {0, 0, 0.5}},
        // Below the saturation threshold the value is the minimum, not the maximum.
        {"nearly grey", {1, 0.9995, 0.9995}, {0, 0, 0.9995}},
        {"just saturated", {1, 0.998, 0.998}, {0, 1 - 0.998, 1}},
        {"red", {1, 0, 0}, {0, 1, 1}},
        {"red max, hue wraps", {1, 0, 0.5}, {11.0 / 12.0, 1, 1}},
        {"green max", {0, 1, 0.5}, {2.5 / 6.0, 1, 1}},
        {"blue max", {0.25, 0, 1}, {4.25 / 6.0, 1, 1}},
        {"red and green tie: red wins", {1, 1, 0}, {1.0 / 6.0, 1, 1}},
        {"green and blue tie: green wins", {0, 1, 1}, {0.5, 1, 1}},
        {"negative minimum", {1, -1, 0}, {11.0 / 12.0, 2, 1}},
    };
    for (const auto& c : cases)
        expectNear(rgbToHsv(c.in), c.out, c.what);
}

TEST(RgbToHsv, IsBitExactWhereTheArithmeticIsExact) {
    // Both sides round the same division by 6, so exact comparison holds.
    EXPECT_EQ(rgbToHsv({1, 0.5, 0}), (Color{0.5 / 6.0, 1, 1}));
    EXPECT_EQ(rgbToHsv({0.5, 0.5, 0.5}), (Color{0, 0, 0.5}));
}

TEST(HsvToRgb, FollowsTheSectorsAndThresholds) {
    // Hue times six gives sector and fraction: 3/12 becomes 1.5, sector 1 with red halfway down. A
    // hue of -0.25 becomes -1.5, whose fraction above its floor is 0.5, hence green 0.5.
    const ConversionCase cases[] = {
        {"unsaturated", {0.3, 0.0009, 0.7}, {0.7, 0.7, 0.7}},
        {"hue 0", {0, 1, 1}, {1, 0, 0}},
        {"hue exactly 1 counts as 0", {1, 1, 1}, {1, 0, 0}},
        {"sector 0", {1.0 / 12.0, 1, 1}, {1, 0.5, 0}},
        {"sector 1", {3.0 / 12.0, 1, 1}, {0.5, 1, 0}},
        {"sector 2", {5.0 / 12.0, 1, 1}, {0, 1, 0.5}},
        {"sector 3", {7.0 / 12.0, 1, 1}, {0, 0.5, 1}},
        {"sector 4", {9.0 / 12.0, 1, 1}, {0.5, 0, 1}},
        {"sector 5", {11.0 / 12.0, 1, 1}, {1, 0, 0.5}},
        {"half saturated", {0, 0.5, 0.8}, {0.8, 0.4, 0.4}},
        {"hue above 1 uses the first sector", {1.5, 0.5, 1}, {1, 0.5, 0.5}},
        {"negative hue uses the first sector", {-0.25, 1, 1}, {1, 0.5, 0}},
    };
    for (const auto& c : cases)
        expectNear(hsvToRgb(c.in), c.out, c.what);
}

TEST(HsvToRgb, NonFiniteHueStaysDefined) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Only red is compared, because the first sector puts the value there whatever the fraction.
    // 1e300 is finite but far outside any built-in integer range.
    EXPECT_EQ(hsvToRgb({nan, 1, 0.75}).r, 0.75);
    EXPECT_EQ(hsvToRgb({inf, 1, 0.75}).r, 0.75);
    EXPECT_EQ(hsvToRgb({1e300, 1, 0.75}).r, 0.75);
}

TEST(ColorConversion, RoundTripRestoresSaturatedColours) {
    // Near-greys are absent because rgbToHsv sets their saturation to 0, which hsvToRgb cannot
    // undo.
    const Color colours[] = {{0.9, 0.69, 0.25}, {0.25, 0.76, 1.0}, {0.1, 0.2, 0.3},
                             {0.7, 0.05, 0.4},  {0.33, 0.9, 0.12}, {2.0, 0.5, 1.0}};
    for (const Color& c : colours) {
        const Color back = hsvToRgb(rgbToHsv(c));
        EXPECT_NEAR(back.r, c.r, 1e-12);
        EXPECT_NEAR(back.g, c.g, 1e-12);
        EXPECT_NEAR(back.b, c.b, 1e-12);
    }
}

} // namespace
