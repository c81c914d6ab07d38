#include <app/export/row_writers.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

// The PNG writer rounds a channel without calling lround; it must agree with lround(value × 255) for
// every value in (0, 1), above all at the halves between two levels.
TEST(PngChannel, RoundsAsLroundDoesAtEveryHalfAndAnywhere) {
    using nightdust::app::pngChannel;
    for (int level = 0; level < 255; ++level) {
        const double half = (level + 0.5) / 255.0;
        for (double value : {half, std::nextafter(half, 0.0), std::nextafter(half, 1.0), level / 255.0,
                             std::nextafter(level / 255.0, 1.0)}) {
            if (value > 0.0 && value < 1.0) {
                EXPECT_EQ(pngChannel(value), std::lround(value * 255.0)) << value;
            }
        }
    }
    std::mt19937_64 engine(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 100000; ++i) {
        const double value = unit(engine);
        if (value > 0.0) {
            ASSERT_EQ(pngChannel(value), std::lround(value * 255.0)) << value;
        }
    }
}
