#include "render/star_population/cell_stars.h"
#include "render/star_population/poisson_count.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

using namespace nightdust::stars;

namespace {

struct Moments {
    double mean, varianceOverMean;
};

Moments countMoments(double mean, int cells) {
    double sum = 0.0, squares = 0.0;
    for (int c = 0; c < cells; ++c) {
        const double n = poissonCount(mean, 11, static_cast<std::uint64_t>(c), 0, Draw::StarCount);
        sum += n;
        squares += n * n;
    }
    const double m = sum / cells;
    return {m, (squares / cells - m * m) / m};
}

// Counts per cell are Poisson, as clumpy as random (variance equal to the mean), for small means and
// for the large ones drawn in parts.
TEST(CellStars, CountsArePoisson) {
    for (double mean : {0.05, 1.0, 7.5, 32.0, 33.0, 400.0}) {
        SCOPED_TRACE(mean);
        const int cells = 20000;
        const Moments moments = countMoments(mean, cells);
        EXPECT_NEAR(moments.mean, mean, 5.0 * std::sqrt(mean / cells));
        EXPECT_NEAR(moments.varianceOverMean, 1.0, 0.06);
    }
    EXPECT_EQ(poissonCount(0.0, 1, 2, 3, Draw::StarCount), 0);
}

// A cell's stars follow its share of the area, so equal-area cells are equally full and a cell of
// twice the area holds twice the stars; positions fill the unit square evenly.
TEST(CellStars, StarsFollowTheAreaAndFillTheCell) {
    BrightnessLaw law;
    law.count = 1e6;
    double small = 0.0, large = 0.0;
    for (std::uint64_t c = 0; c < 2000; ++c) {
        small += fieldStarCount(law, 3, c, 1e-5);
        large += fieldStarCount(law, 3, c + 100000, 2e-5);
    }
    EXPECT_NEAR(small, 2000 * 10.0, 5.0 * std::sqrt(2000 * 10.0));
    EXPECT_NEAR(large, 2000 * 20.0, 5.0 * std::sqrt(2000 * 20.0));

    const StarPopulationSettings settings;
    int quadrant[2][2] = {};
    const int stars = 40000;
    for (int i = 0; i < stars; ++i) {
        const FieldStar star = fieldStar(settings, 3, 17, i);
        ASSERT_GE(star.x, 0.0);
        ASSERT_LT(star.x, 1.0);
        ASSERT_GE(star.y, 0.0);
        ASSERT_LT(star.y, 1.0);
        ++quadrant[star.x < 0.5][star.y < 0.5];
    }
    for (auto& row : quadrant)
        for (int n : row)
            EXPECT_NEAR(n, stars / 4, 5.0 * std::sqrt(stars / 4.0));
}

// A star is a function of the seed, its cell and its index alone: the same bits whenever it is drawn,
// and other seeds or cells give other stars.
TEST(CellStars, StarsAreDeterministicAndIndependent) {
    const StarPopulationSettings settings;
    const FieldStar a = fieldStar(settings, 5, 9, 3);
    const FieldStar b = fieldStar(settings, 5, 9, 3);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.x), std::bit_cast<std::uint64_t>(b.x));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.magnitude), std::bit_cast<std::uint64_t>(b.magnitude));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.temperature), std::bit_cast<std::uint64_t>(b.temperature));
    EXPECT_NE(fieldStar(settings, 6, 9, 3).x, a.x);
    EXPECT_NE(fieldStar(settings, 5, 10, 3).x, a.x);
    EXPECT_NE(fieldStar(settings, 5, 9, 4).x, a.x);
    EXPECT_NE(a.x, a.y);
    EXPECT_NEAR(a.light / (100.0 * std::pow(10.0, -0.4 * a.magnitude)), 1.0, 1e-15);
}

// A mask keeps the stars whose thresholds it exceeds: about its value's share of them, the same ones
// each time, each kept set within the next larger mask's, none at 0 and all at 1.
TEST(CellStars, ThinningByAMask) {
    const StarPopulationSettings settings;
    const int stars = 20000;
    std::vector<double> thresholds;
    for (int i = 0; i < stars; ++i)
        thresholds.push_back(fieldStar(settings, 1, 2, i).maskThreshold);
    const double masks[] = {0.0, 0.1, 0.3, 0.7, 1.0};
    for (int m = 0; m < 5; ++m) {
        SCOPED_TRACE(masks[m]);
        int kept = 0;
        for (double threshold : thresholds) {
            const bool keep = keptByMask(threshold, masks[m]);
            kept += keep;
            if (keep && m + 1 < 5) {
                ASSERT_TRUE(keptByMask(threshold, masks[m + 1]));
            }
        }
        const double expected = masks[m] * stars;
        EXPECT_NEAR(kept, expected, 5.0 * std::sqrt(expected * (1.0 - masks[m])) + 0.5);
    }
}

// Brighter field stars are more often hot, as far as the key asks; with the key at 0 brightness does
// not change the mix.
TEST(CellStars, BrighterStarsAreMoreOftenHot) {
    const auto hotShare = [](double bias, bool bright) {
        StarPopulationSettings settings;
        settings.temperatures.brightHotBias = bias;
        int hot = 0, seen = 0;
        for (int i = 0; i < 200000; ++i) {
            const FieldStar star = fieldStar(settings, 4, 8, i);
            if ((star.magnitude < 3.0) != bright)
                continue;
            ++seen;
            hot += star.temperature >= 7500.0;
        }
        return static_cast<double>(hot) / seen;
    };
    EXPECT_NEAR(hotShare(0.0, false), 0.07, 0.01);
    EXPECT_NEAR(hotShare(0.0, true), 0.07, 0.03);
    EXPECT_GT(hotShare(1.0, true), 0.3);
    EXPECT_LT(hotShare(1.0, false), 0.12);
}

} // namespace
