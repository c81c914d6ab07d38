#include "render/star_population/temperature_mix.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace nightdust::stars;

namespace {

int classOf(double temperature) {
    int c = 0;
    while (c < SPECTRAL_CLASSES - 1 && temperature >= CLASS_EDGES[c + 1])
        ++c;
    return c;
}

// The class draw picks classes by weight, skipping empty ones, and the second draw spans the class
// from its coolest to its hottest, evenly in the logarithm.
TEST(TemperatureMix, DrawsPickClassesByWeight) {
    struct Case {
        ClassWeights weights;
        double classDraw;
        int expected;
    };
    const Case cases[] = {
        {{1, 1, 1, 1, 1, 1}, 0.0, 0},    {{1, 1, 1, 1, 1, 1}, 0.5, 3},      {{1, 1, 1, 1, 1, 1}, 0.9999, 5},
        {{0, 0, 1, 0, 0, 0}, 0.0, 2},    {{0, 0, 1, 0, 0, 0}, 0.9999, 2},   {{10, 0, 90, 0, 0, 0}, 0.1, 2},
        {OLD_CLUSTER_MIX, 0.9999999, 4}, {YOUNG_CLUSTER_MIX, 0.9999999, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.classDraw);
        EXPECT_EQ(classOf(temperatureOfDraw(c.weights, c.classDraw, 0.5)), c.expected);
    }
    const ClassWeights onlyG{0, 0, 1, 0, 0, 0};
    EXPECT_NEAR(temperatureOfDraw(onlyG, 0.3, 0.0), CLASS_EDGES[2], 1e-9);
    EXPECT_NEAR(temperatureOfDraw(onlyG, 0.3, 0.5), std::sqrt(CLASS_EDGES[2] * CLASS_EDGES[3]), 1e-9);
    EXPECT_LT(temperatureOfDraw(onlyG, 0.3, 0.9999999), CLASS_EDGES[3]);
}

// The field's mix moves from the faint mix to the bright one with brightness, as far as the key says.
TEST(TemperatureMix, FieldMixFollowsBrightnessAndTheKey) {
    const BrightnessLaw law;
    const TemperatureMix full{1.0};
    EXPECT_EQ(fieldMix(full, law, law.faintMagnitude), FAINT_FIELD_MIX);
    EXPECT_EQ(fieldMix(full, law, law.brightMagnitude), BRIGHT_FIELD_MIX);
    EXPECT_EQ(fieldMix({0.0}, law, law.brightMagnitude), FAINT_FIELD_MIX);
    const ClassWeights halfway = fieldMix({0.5}, law, law.brightMagnitude);
    EXPECT_NEAR(halfway[5], 0.5 * (FAINT_FIELD_MIX[5] + BRIGHT_FIELD_MIX[5]), 1e-12);
}

} // namespace
