#include "render/star_field/pass_sampling.h"

#include "render_test_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

using namespace nightdust;
using namespace nightdust::testsupport;

namespace {

double frac(double x) {
    return x - std::floor(x);
}

// The cell hash as the star field defines it, to find where a star sits.
double cellHash(double column, double row, double seed) {
    const double a = frac(column * 123.34);
    const double b = frac(row * 456.21);
    const double s = (a + seed) * a + (b + seed) * b;
    return frac((((s + seed) * s) + (b + seed) * b) * s);
}

class StarField : public ::testing::Test {
protected:
    void SetUp() override {
        layer = defaultLayer();
        layer.brightness = 3.0;
        layer.density = 2.0;
        layer.gradient = &gradient;
        // The star of cell (0, 1): its centre is exactly representable there.
        D = cellHash(0.0, 1.0, layer.seed);
        ASSERT_GT(D, 0.1);
        centre = Vector3{D, 1.0 + frac(D * 10.0), 0.0};
    }

    host::Color field(const TestLayer& l, Vector3 point, bool lastPass) {
        SnapshotWith s({l});
        return calcStarField(s.snapshot, point, 0, lastPass);
    }

    host::Gradient gradient = constantGradient(host::Color{1.0, 0.0, 0.5});
    TestLayer layer;
    double D = 0.0;
    Vector3 centre;
};

} // namespace

TEST_F(StarField, AStarsCentreSaturatesEveryPositiveChannelToTheBrightness) {
    EXPECT_EQ(field(layer, centre, false), (host::Color{3.0, 0.0, 3.0}));
    // A size value of 0 gives 0 even at the centre's unbounded intensity.
    layer.noSizeVariation = true;
    layer.scale = 0.0;
    EXPECT_EQ(field(layer, centre, false), host::Color{});
}

TEST_F(StarField, TheLastPassKeepsOnlyStarsAboveItsThreshold) {
    // E = 1 - frac(density): just below D keeps the star, just above drops it.
    layer.density = 2.0 + (1.0 - D) + 1e-9;
    EXPECT_EQ(field(layer, centre, true), (host::Color{3.0, 0.0, 3.0}));
    layer.density = 2.0 + (1.0 - D) - 1e-6;
    EXPECT_LT(field(layer, centre, true).r, 3.0);
    // Only the last pass is thinned.
    EXPECT_EQ(field(layer, centre, false), (host::Color{3.0, 0.0, 3.0}));
    // A whole density leaves nothing on its last pass (E = 1).
    layer.density = 0.0;
    EXPECT_EQ(field(layer, centre, true), host::Color{});
}

TEST_F(StarField, AFailedGradientPreparationTurnsThePassBlack) {
    SnapshotWith s({layer});
    s.snapshot.owned[0].gradientReady = false;
    EXPECT_EQ(calcStarField(s.snapshot, centre, 0, false), host::Color{});
}

TEST_F(StarField, ANullGradientGivesBlackStars) {
    layer.gradient = nullptr;
    EXPECT_EQ(field(layer, centre, false), host::Color{});
}

TEST_F(StarField, ColoursComeFromTheGradientAtTheHashOrTheSize) {
    host::Gradient ramp;
    ramp.insertKnot(host::GradientKnot{host::Color{0, 0, 0}, 1.0, 0.0, 0.5, 0, 3});
    ramp.insertKnot(host::GradientKnot{host::Color{1, 1, 1}, 1.0, 1.0, 0.5, 0, 3});
    layer.gradient = &ramp;
    layer.brightness = 1.0;
    // Half a core radius from the centre: intensity 4, weight 4F; no other star reaches (no glow).
    const Vector3 near{centre.x + 0.0125, centre.y, 0.0};
    const double F = frac(D * 345.32);
    const host::Color random = field(layer, near, false);
    EXPECT_NEAR(random.r, std::min(1.0, D * (4.0 * F)), 1e-9);

    // Size-dependent colour at scale 0.5: position 0, black.
    layer.colorMode = COLOR_MODE_SIZE_DEPENDENT;
    EXPECT_EQ(field(layer, near, false), host::Color{});
}

TEST_F(StarField, TheThirdComponentNeverCounts) {
    for (const Vector3 p :
         {centre, Vector3{0.3, 0.7, 0}, Vector3{-12.25, 40.5, 0}, Vector3{1e6 + 0.5, -3.5, 0}}) {
        const host::Color flat = field(layer, p, false);
        const host::Color deep = field(layer, {p.x, p.y, 123.0}, false);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(flat.r), std::bit_cast<std::uint64_t>(deep.r));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(flat.b), std::bit_cast<std::uint64_t>(deep.b));
    }
}
