/*
 * Checks the light one star adds around its centre, the dark spots on a single star's core, and
 * the turning of a colour's hue. Each check starts from a default test layer, changes the few
 * settings it is about, wraps the layer in a snapshot and calls the render function on it.
 * Expected values are worked out by hand, except for the spots, where the fixture samples the same
 * noise the layer points to and derives the extent to test from that value. Results that must be
 * exact are compared exactly, the rest within 1e-12.
 */
#include "render/grading/hue_shift.h"
#include "render/star_light/star_profile.h"

#include "render_test_support.h"

#include <host/maths/noise.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

using namespace nightdust;
using namespace nightdust::testsupport;

namespace {

// A star-field layer with the given flare settings; flare width and length are stored values.
TestLayer flareLayer(Int32 showFlares, Int32 flareType, double glow = 0.0, double width = 0.75,
                     double length = 0.25) {
    TestLayer layer = defaultLayer();
    layer.showFlares = showFlares;
    layer.flareType = flareType;
    layer.glow = glow;
    // The layer keeps width and length as their distance from 1, so the default width of 0.75 is
    // set as 0.25 and the default length of 0.25 as 0.75.
    layer.flareWidthComplement = 1.0 - width;
    layer.flareLengthComplement = 1.0 - length;
    return layer;
}

// One row of the table: a layer, the offset from the star's centre and the flare weight go in, and
// the intensity and core flag must come out.
struct ProfileCase {
    const char* name;
    TestLayer layer;
    Vector3 offset;
    // Scales the flares in the size-dependent mode only: the rows that always show flares pass 0
    // and still expect them in full.
    double flareWeight;
    double intensity;
    bool inCore;
};

} // namespace

// The core rows follow g = 0.05 / r: 5 at r = 0.01, 2 at r = 0.025, where the core ends with its
// edge included, and infinity at r = 0. The third component of the offset counts towards r like
// the other two.
TEST(StarProfile, CoreGlowAndFlares) {
    const double inf = std::numeric_limits<double>::infinity();
    // Along an arm a flare fades as 1 - (1 - length) * r / 0.05, never below 0. With length 0.25
    // that is 0.55 at r = 0.03, 0.25 at 0.05 and 0 at 0.07, where the sum would be -0.05. On the
    // diagonal (0.03, 0.03) r is about 0.0424, which gives 0.3636. At width 1 the arms of a cross
    // merge into a disc, so two crosses add that value twice.
    const ProfileCase cases[] = {
        {"glow outside the core",
         flareLayer(FLARES_NEVER, FLARE_ONE_CROSS, 0.5),
         {0.05, 0, 0},
         0,
         0.25,
         false},
        {"inside the core", flareLayer(FLARES_NEVER, FLARE_ONE_CROSS), {0.01, 0, 0}, 0, 5.0, true},
        {"on the core's edge", flareLayer(FLARES_NEVER, FLARE_ONE_CROSS), {0.025, 0, 0}, 0, 2.0, true},
        {"the centre", flareLayer(FLARES_NEVER, FLARE_ONE_CROSS), {0, 0, 0}, 0, inf, true},
        {"no glow", flareLayer(FLARES_NEVER, FLARE_ONE_CROSS), {0.05, 0, 0}, 0, 0.0, false},
        {"w counts", flareLayer(FLARES_NEVER, FLARE_ONE_CROSS), {0.0, 0, 0.01}, 0, 5.0, true},
        {"one cross on an arm", flareLayer(FLARES_ALWAYS, FLARE_ONE_CROSS), {0.05, 0, 0}, 0, 0.25, false},
        {"one cross between arms",
         flareLayer(FLARES_ALWAYS, FLARE_ONE_CROSS),
         {0.05, 0.05, 0},
         0,
         0.0,
         false},
        {"one cross beyond its length",
         flareLayer(FLARES_ALWAYS, FLARE_ONE_CROSS),
         {0.07, 0, 0},
         0,
         0.0,
         false},
        {"two crosses, second cross",
         flareLayer(FLARES_ALWAYS, FLARE_TWO_CROSSES),
         {0.03, 0.03, 0},
         0,
         0.36360389693210726,
         false},
        {"single along y", flareLayer(FLARES_ALWAYS, FLARE_SINGLE), {0, 0.03, 0}, 0, 0.55, false},
        {"single not along x", flareLayer(FLARES_ALWAYS, FLARE_SINGLE), {0.03, 0, 0}, 0, 0.0, false},
        {"size dependent, weight 0.5",
         flareLayer(FLARES_SIZE_DEPENDENT, FLARE_ONE_CROSS),
         {0, 0.03, 0},
         0.5,
         0.275,
         false},
        {"size dependent, weight 0",
         flareLayer(FLARES_SIZE_DEPENDENT, FLARE_ONE_CROSS),
         {0, 0.03, 0},
         0,
         0.0,
         false},
        {"unknown flare mode adds nothing", flareLayer(7, FLARE_ONE_CROSS), {0, 0.03, 0}, 1, 0.0, false},
        {"flare width 0", flareLayer(FLARES_ALWAYS, FLARE_ONE_CROSS, 0, 0.0), {0.05, 0, 0}, 0, 0.0, false},
        {"flare length 0",
         flareLayer(FLARES_ALWAYS, FLARE_ONE_CROSS, 0, 0.75, 0.0),
         {0.05, 0, 0},
         0,
         0.0,
         false},
        {"flare length 1 never fades",
         flareLayer(FLARES_ALWAYS, FLARE_ONE_CROSS, 0, 0.75, 1.0),
         {5.0, 0, 0},
         0,
         1.0,
         false},
        {"flare width 1 is a disc",
         flareLayer(FLARES_ALWAYS, FLARE_ONE_CROSS, 0, 1.0),
         {0.03, 0.03, 0},
         0,
         0.36360389693210726,
         false},
        {"flare width 1, two crosses twice",
         flareLayer(FLARES_ALWAYS, FLARE_TWO_CROSSES, 0, 1.0),
         {0.03, 0.03, 0},
         0,
         2 * 0.36360389693210726,
         false},
        {"flare width 1, single cut to its band",
         flareLayer(FLARES_ALWAYS, FLARE_SINGLE, 0, 1.0),
         {0.03, 0.03, 0},
         0,
         0.0,
         false},
    };
    for (const ProfileCase& c : cases) {
        SnapshotWith s({c.layer});
        // Starts as the opposite of the expected flag, so a call that leaves it unwritten fails
        // the row.
        bool inCore = !c.inCore;
        const double intensity = calcStarProfile(s.snapshot, c.offset, c.flareWeight, 0, inCore);
        // Infinity needs the exact comparison: infinity minus infinity is NaN, which is within no
        // tolerance.
        if (std::isinf(c.intensity))
            EXPECT_EQ(intensity, c.intensity) << c.name;
        else
            EXPECT_NEAR(intensity, c.intensity, 1e-12) << c.name;
        EXPECT_EQ(inCore, c.inCore) << c.name;
    }
}

TEST(StarProfile, FlareRotationTurnsTheCross) {
    TestLayer layer = flareLayer(FLARES_ALWAYS, FLARE_SINGLE);
    // A quarter turn moves the single flare from the y axis to the x axis, so the two offsets swap
    // the results they have in the table above.
    layer.flareRotation = M_PI / 2;
    SnapshotWith s({layer});
    bool inCore = false;
    EXPECT_NEAR(calcStarProfile(s.snapshot, {0.03, 0, 0}, 0, 0, inCore), 0.55, 1e-12);
    EXPECT_EQ(calcStarProfile(s.snapshot, {0, 0.03, 0}, 0, 0, inCore), 0.0);
}

class Sunspots : public ::testing::Test {
protected:
    void SetUp() override {
        noise = host::Noise::create(3579);
        ASSERT_NE(noise, nullptr);
        noise->initFbm(10, 2.1, 0.5);
    }
    void TearDown() override { host::Noise::destroy(noise); }

    TestLayer spotted(double extent) const {
        TestLayer layer = defaultLayer();
        layer.mode = MODE_SINGLE_STAR;
        layer.noise = noise;
        // This offset and the scale below are repeated as literals in noiseAt(); change them in
        // both places, or the expected spots no longer match the layer's.
        layer.noiseOffset = Vector3{0.7897170969332954, 0.11514267878833102, 0.0};
        layer.sunspotsScale = 0.5;
        layer.sunspotsExtent = extent;
        return layer;
    }
    // The noise value the profile sees at an offset: the offset shifted and scaled into noise space.
    double noiseAt(Vector3 offset) const {
        // The scale of 0.5 gives k = 200, so an x of 0.01 is sampled at (0.01 + 0.7897) * 200,
        // about 159.94.
        const double k = (1.0 / 0.5) * 100.0;
        const Vector3 p{(offset.x + 0.7897170969332954) * k, (offset.y + 0.11514267878833102) * k,
                        offset.z * k};
        // These arguments have to match the profile's own sampling, because the rim case compares
        // 5 * n within 1e-12.
        return noise->sample(32, true, p, 0.0, 8.0, true, 0.25, 0.25, 0);
    }
    double profile(const TestLayer& layer, Vector3 offset) const {
        SnapshotWith s({layer});
        bool inCore = false;
        return calcStarProfile(s.snapshot, offset, 0.0, 0, inCore);
    }

    // Owned by the fixture, from SetUp() to TearDown(); the layers from spotted() only carry the
    // pointer.
    host::Noise* noise = nullptr;
};

TEST_F(Sunspots, TheFactorFollowsTheNoiseAgainstTheExtent) {
    // A point of the core (g = 5) whose noise value leaves room on both sides of the thresholds.
    Vector3 offset;
    double n = -1.0;
    // All candidates lie 0.01 from the centre, for example 0.006 and 0.008 by Pythagoras, so g is
    // 5 whichever is taken. The first with a usable noise value wins; if none has one, the
    // assertions after the loop stop the test.
    for (const Vector3 candidate :
         {Vector3{0.01, 0, 0}, Vector3{0, 0.01, 0}, Vector3{-0.01, 0, 0}, Vector3{0, -0.01, 0},
          Vector3{0.006, 0.008, 0}, Vector3{-0.008, 0.006, 0}}) {
        offset = candidate;
        n = noiseAt(offset);
        if (n > 0.05 && n < 0.95)
            break;
    }
    ASSERT_GT(n, 0.05);
    ASSERT_LT(n, 0.95);
    // With n between 0.05 and 0.95 the rim result 5 * n lies between 0.25 and 4.75, so it can't be
    // mistaken for a full spot or an untouched core.
    const std::pair<double, double> cases[] = {
        {n + 0.02, 0.0},      // at least 0.01 below the extent: a spot
        {n + 0.005, 5.0 * n}, // on the rim: the noise value is the factor
        {n, 5.0},             // at the extent: untouched
        {n - 0.3, 5.0},
        {0.0, 5.0}, // an extent of 0 shows no spots
    };
    for (const auto& [extent, intensity] : cases)
        EXPECT_NEAR(profile(spotted(extent), offset), intensity, 1e-12) << extent;
}

TEST_F(Sunspots, OnlyInsideASingleStarsCoreWithANoise) {
    const Vector3 inside{0.01, 0, 0};
    // An extent 0.02 above the noise value would make this point fully dark on a single star. Each
    // layer below breaks one condition, so getting the full 5 back shows that this condition alone
    // turns the spots off.
    const double spot = noiseAt(inside) + 0.02;

    TestLayer starField = spotted(spot);
    starField.mode = MODE_STAR_FIELD;
    EXPECT_NEAR(profile(starField, inside), 5.0, 1e-12);

    TestLayer noNoise = spotted(spot);
    noNoise.noise = nullptr;
    EXPECT_NEAR(profile(noNoise, inside), 5.0, 1e-12);

    // The core's edge (g exactly 2) is never darkened.
    const Vector3 edge{0.025, 0, 0};
    // Spots need g above 2, while the core flag is already set at exactly 2.
    EXPECT_EQ(profile(spotted(noiseAt(edge) + 0.02), edge), 2.0);

    // A spot on the centre turns the unbounded intensity into 0.
    const Vector3 centre{0, 0, 0};
    // Infinity times a factor of 0 would be NaN, which equals nothing, so this also fails if the
    // spot is applied by a plain multiplication.
    EXPECT_EQ(profile(spotted(noiseAt(centre) + 0.02), centre), 0.0);
}

TEST(HueShift, NoShiftReturnsTheColourBitForBit) {
    // Values that a trip through hue and back could alter: -0.0 could lose its sign, and 2.0 would
    // show any clamping to 1.
    const host::Color colour{0.3, -0.0, 2.0};
    // A negative shift counts as no shift; it doesn't turn the hue backwards.
    for (double shift : {0.0, -0.25}) {
        TestLayer layer = defaultLayer();
        layer.hueShift = shift;
        SnapshotWith s({layer});
        const host::Color out = shiftHue(s.snapshot, colour, 0);
        // Bits are compared because == treats -0.0 and 0.0 as equal.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(out.r), std::bit_cast<std::uint64_t>(colour.r));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(out.g), std::bit_cast<std::uint64_t>(colour.g));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(out.b), std::bit_cast<std::uint64_t>(colour.b));
    }
}

TEST(HueShift, TurnsTheHueAndWrapsOnce) {
    struct Case {
        host::Color in;
        double shift;
        host::Color out;
    };
    // Hue is a fraction of a full turn, with red at 0, green at 1/3 and blue at 2/3. A hue below 1
    // plus a shift of at most 1 stays below 2, so taking off one turn is enough.
    const Case cases[] = {
        {{1, 0, 0}, 0.5, {0, 1, 1}},
        {{1, 0, 0}, 1.0 / 3.0, {0, 1, 0}},
        {{0, 0, 1}, 0.5, {1, 1, 0}},              // 2/3 + 1/2 wraps to 1/6
        {{1, 0, 0}, 1.0, {1, 0, 0}},              // a sum of exactly 1 reads as hue 0
        {{0.5, 0.5, 0.5}, 0.25, {0.5, 0.5, 0.5}}, // a grey has no hue to turn
    };
    for (const Case& c : cases) {
        TestLayer layer = defaultLayer();
        layer.hueShift = c.shift;
        SnapshotWith s({layer});
        const host::Color out = shiftHue(s.snapshot, c.in, 0);
        EXPECT_NEAR(out.r, c.out.r, 1e-12) << c.shift;
        EXPECT_NEAR(out.g, c.out.g, 1e-12) << c.shift;
        EXPECT_NEAR(out.b, c.out.b, 1e-12) << c.shift;
    }
}
