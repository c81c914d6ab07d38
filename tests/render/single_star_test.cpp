/*
 * Checks calcSingleStar for one layer: the colour it returns and the flag it sets when the point
 * lies in the star's core. Most tests change a default single-star layer and pass it to a helper
 * that turns texture coordinates into a point, builds a fresh snapshot and evaluates layer 0, so
 * no state carries over between samples.
 */
#include "render/single_stars/single_star.h"

#include "render_test_support.h"

#include <gtest/gtest.h>

using namespace nightdust;
using namespace nightdust::testsupport;

namespace {

TestLayer singleStar() {
    TestLayer layer = defaultLayer();
    layer.mode = MODE_SINGLE_STAR;
    return layer;
}

struct Result {
    host::Color color;
    bool inCore;
};

// The single star at texture coordinate (u, v, w), as the sample evaluation forms its point.
Result sampleAt(const TestLayer& layer, double u, double v, double w = 0.0, double aspect = 1.0) {
    SnapshotWith s({layer}, aspect);
    bool inCore = false;
    // Only x is scaled by the aspect, so distances count in texture heights; v grows downwards and
    // y upwards, hence the minus sign.
    const host::Color color = calcSingleStar(s.snapshot, {(u - 0.5) * aspect, -(v - 0.5), w}, 0, inCore);
    return {color, inCore};
}

void expectColorNear(host::Color actual, host::Color expected, const std::string& what) {
    EXPECT_NEAR(actual.r, expected.r, 1e-12) << what;
    EXPECT_NEAR(actual.g, expected.g, 1e-12) << what;
    EXPECT_NEAR(actual.b, expected.b, 1e-12) << what;
}

} // namespace

// Brightness multiplies the core without a clamp at 1: red 0.9 times 2 gives 1.8.
TEST(SingleStar, CoreShowsTheFullColourAndTheHaloNothingWithoutGlow) {
    TestLayer layer = singleStar();
    layer.brightness = 2.0;
    const Result core = sampleAt(layer, 0.5, 0.51);
    EXPECT_TRUE(core.inCore);
    EXPECT_EQ(core.color, (host::Color{1.8, 1.38, 0.5}));
    const Result outside = sampleAt(layer, 0.5, 0.525);
    EXPECT_FALSE(outside.inCore);
    EXPECT_EQ(outside.color, host::Color{});
}

TEST(SingleStar, SizeDependentFlaresFollowTheStarSize) {
    // On the flare's vertical arm, 0.03 star units from the centre: the arm's intensity is 0.55.
    const std::pair<double, double> cases[] = {{0.5, 0.0}, {0.8, 0.0}, {1.0, 0.5}, {1.2, 1.0}, {3.0, 1.0}};
    for (const auto& [size, weight] : cases) {
        TestLayer layer = singleStar();
        layer.starSize = size;
        layer.showFlares = FLARES_SIZE_DEPENDENT;
        // The offset grows with the star, so each size is probed at the same place in its profile
        // and only the flare weight differs: at size 1.0 red is 0.9 * 0.55 * 0.5 = 0.2475.
        const Result r = sampleAt(layer, 0.5, 0.5 + 0.03 * size);
        EXPECT_FALSE(r.inCore);
        expectColorNear(r.color, {0.9 * 0.55 * weight, 0.69 * 0.55 * weight, 0.25 * 0.55 * weight},
                        "size " + std::to_string(size));
    }
}

TEST(SingleStar, PlaceAspectAndDepth) {
    struct Case {
        const char* name;
        double starX, u, v, w, aspect;
        bool inCore;
    };
    // The core's edge lies between 0.012 and 0.0126 here. At aspect 2, u 0.51 gives x = 0.01 * 2 =
    // 0.02, outside. starX is scaled by the aspect as well: 0.1 puts the star at x = 0.2, which u
    // 0.6 meets.
    const Case cases[] = {
        {"0.01 along u at aspect 1", 0.0, 0.51, 0.5, 0.0, 1.0, true},
        {"0.01 along u at aspect 2 is twice as far", 0.0, 0.51, 0.5, 0.0, 2.0, false},
        {"0.01 along v at aspect 2", 0.0, 0.5, 0.51, 0.0, 2.0, true},
        {"w within the core", 0.0, 0.5, 0.5, 0.012, 1.0, true},
        {"w beyond the core", 0.0, 0.5, 0.5, 0.0126, 1.0, false},
        {"starX 0.1 at aspect 1", 0.1, 0.6, 0.5, 0.0, 1.0, true},
        {"starX 0.1 at aspect 2", 0.1, 0.6, 0.5, 0.0, 2.0, true},
        {"starX 0.1 at aspect 0.5", 0.1, 0.6, 0.5, 0.0, 0.5, true},
        {"starX 0.1, old place", 0.1, 0.5, 0.5, 0.0, 2.0, false},
    };
    for (const Case& c : cases) {
        TestLayer layer = singleStar();
        layer.starX = c.starX;
        EXPECT_EQ(sampleAt(layer, c.u, c.v, c.w, c.aspect).inCore, c.inCore) << c.name;
    }
}

// In floating point 0 times infinity is NaN, so an unbounded intensity at distance 0 must not
// reach a zero channel as a plain product.
TEST(SingleStar, AZeroChannelStaysZeroAtTheCentre) {
    TestLayer layer = singleStar();
    layer.color = host::Color{1.0, 0.0, 0.5};
    const Result centre = sampleAt(layer, 0.5, 0.5);
    EXPECT_TRUE(centre.inCore);
    EXPECT_EQ(centre.color, (host::Color{1.0, 0.0, 0.5}));
}

TEST(SingleStar, SizeZeroDrawsNothingAndHasNoCore) {
    // 1e-320 is above zero, but its reciprocal overflows to infinity, so a test for exactly 0
    // would not cover it.
    for (double size : {0.0, -0.0, 1e-320}) {
        TestLayer layer = singleStar();
        layer.starSize = size;
        layer.glow = 1.0;
        SnapshotWith s({layer});
        // Starts true to prove that the call itself clears the flag; sampleAt starts it at false
        // and would hide a missing write.
        bool inCore = true;
        const host::Color color = calcSingleStar(s.snapshot, {0.0, 0.0, 0.0}, 0, inCore);
        EXPECT_FALSE(inCore) << size;
        EXPECT_EQ(color, host::Color{}) << size;
    }
}

TEST(SingleStar, HueShiftTurnsTheColourBeforeTheProfile) {
    TestLayer layer = singleStar();
    layer.color = host::Color{1.0, 0.0, 0.0};
    // 0.5 is half a turn of the hue, from red to cyan.
    layer.hueShift = 0.5;
    const Result r = sampleAt(layer, 0.5, 0.5);
    expectColorNear(r.color, {0.0, 1.0, 1.0}, "cyan");
}
