#include "render/star_population/blackbody_color.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace nightdust::stars;

namespace {

// CIE 1931 chromaticities of the Planckian locus (c2 = 1.4388e-2 m K). Illuminant A is a blackbody
// of 2856 K with the older c2 = 1.4350e-2, the same spectrum as 2863.5 K with today's. The analytic
// observer is least exact in its red tail, which alone makes the colour of 1000 K.
TEST(BlackbodyColor, ChromaticityFollowsThePlanckianLocus) {
    struct LocusPoint {
        double temperature, x, y, tolerance;
    };
    const LocusPoint locus[] = {
        {1000.0, 0.6528, 0.3444, 0.012}, {2000.0, 0.5267, 0.4133, 0.003},  {2863.5, 0.44757, 0.40745, 0.003},
        {3000.0, 0.4369, 0.4041, 0.003}, {4000.0, 0.3805, 0.3768, 0.003},  {5000.0, 0.3451, 0.3516, 0.003},
        {6500.0, 0.3135, 0.3236, 0.003}, {10000.0, 0.2807, 0.2884, 0.003},
    };
    for (const LocusPoint& point : locus) {
        SCOPED_TRACE(point.temperature);
        const Xyz c = blackbodyXyz(point.temperature);
        const double sum = c.x + c.y + c.z;
        EXPECT_NEAR(c.x / sum, point.x, point.tolerance);
        EXPECT_NEAR(c.y / sum, point.y, point.tolerance);
    }
}

enum class Look { Orange, White, BlueWhite };

// Stars as the eye names them, with the default white point.
TEST(BlackbodyColor, KnownTemperaturesLookAsTheyShould) {
    struct Case {
        double temperature;
        Look look;
    };
    const Case cases[] = {{1900.0, Look::Orange}, {3500.0, Look::Orange},     {5800.0, Look::White},
                          {6500.0, Look::White},  {10000.0, Look::BlueWhite}, {25000.0, Look::BlueWhite}};
    const StarColorTable table = makeStarColorTable({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.temperature);
        const StarRgb rgb = colorOfTemperature(table, c.temperature);
        const double spread = std::max({rgb.r, rgb.g, rgb.b}) / std::min({rgb.r, rgb.g, rgb.b});
        switch (c.look) {
        case Look::Orange:
            EXPECT_GT(rgb.r, rgb.g);
            EXPECT_GT(rgb.g, rgb.b);
            EXPECT_GT(spread, 1.8);
            break;
        case Look::White:
            EXPECT_LT(spread, 1.2);
            break;
        case Look::BlueWhite:
            EXPECT_GT(rgb.b, rgb.g);
            EXPECT_GT(rgb.g, rgb.r);
            EXPECT_GT(spread, 1.2);
            EXPECT_LT(spread, 3.0);
            break;
        }
    }
}

// Over every temperature, white point and saturation: luminance 1, nothing negative, green always
// between red and blue as on the blackbody locus (no mint, no magenta), and the white point white.
TEST(BlackbodyColor, EveryColorIsABlackbodysOfUnitLuminance) {
    for (double whitePoint : {4000.0, 6500.0, 9000.0}) {
        for (double saturation : {0.0, 0.5, 1.0, 2.0}) {
            SCOPED_TRACE(testing::Message() << whitePoint << " K, saturation " << saturation);
            const StarColorTable table = makeStarColorTable({whitePoint, saturation});
            for (const StarRgb& c : table.colors) {
                EXPECT_NEAR(luminanceOf(c), 1.0, 1e-12);
                EXPECT_GE(std::min({c.r, c.g, c.b}), 0.0);
                EXPECT_TRUE((c.r >= c.g && c.g >= c.b) || (c.b >= c.g && c.g >= c.r))
                    << c.r << " " << c.g << " " << c.b;
            }
            const StarRgb white = colorOfTemperature(table, whitePoint);
            EXPECT_NEAR(white.r, 1.0, 2e-3);
            EXPECT_NEAR(white.g, 1.0, 2e-3);
            EXPECT_NEAR(white.b, 1.0, 2e-3);
        }
    }
}

// Temperatures beyond the table take its ends; between entries the colour moves smoothly.
TEST(BlackbodyColor, TableEndsAndInterpolation) {
    const StarColorTable table = makeStarColorTable({});
    const StarRgb coolest = colorOfTemperature(table, 500.0);
    EXPECT_EQ(coolest.r, table.colors.front().r);
    const StarRgb hottest = colorOfTemperature(table, 1e6);
    EXPECT_EQ(hottest.b, table.colors.back().b);
    const StarRgb a = colorOfTemperature(table, 5000.0);
    const StarRgb b = colorOfTemperature(table, 5010.0);
    EXPECT_NEAR(a.r, b.r, 2e-3);
    EXPECT_GT(a.r, b.r);
}

} // namespace
