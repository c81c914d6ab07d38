/*
 * Pins down, by fixed numbers and by bit comparison, how a star texture's colours come about:
 * which passes a star field's density yields, what the grading does to a colour, and what a whole
 * scene returns for a sample. The first tests call the pass plan and the grading directly. The
 * later ones build a Scene, store its parameters, call begin, take samples and call end, so a
 * parameter has to be stored before begin. Many compare two scenes that differ in one setting, and
 * count the samples that show the difference, so that agreement over an empty picture does not
 * pass. The last two tests run under each lane path and hold blocks of samples against single
 * ones.
 */
#include "forced_lane_path.h"
#include "render/grading/grading.h"
#include "render/sample_evaluation.h"
#include "render/star_field/pass_plan.h"

#include "render_test_support.h"

#include <host/masks/builtin_shaders.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>
#include <vector>

using namespace nightdust;
using namespace nightdust::testsupport;

namespace {

// One callback of the pass plan. The defaulted comparison is exact on t, so the expected values
// must be worked out to the same double as the plan's.
struct Pass {
    double t;
    bool lastPass;
    friend bool operator==(const Pass&, const Pass&) = default;
};

// Runs the plan over a default layer with this density and lists its passes in call order. Zooms
// go to the end of the caller's vector, which is not emptied first; a caller that uses it twice
// clears it in between.
std::vector<Pass> passesOf(double density, bool noSizeVariation = false,
                           std::vector<double>* zooms = nullptr) {
    TestLayer layer = defaultLayer();
    layer.density = density;
    layer.noSizeVariation = noSizeVariation;
    std::vector<Pass> passes;
    forEachStarFieldPass(layer, [&](double t, double zoom, double offset, bool lastPass) {
        passes.push_back({t, lastPass});
        // Checked here and not in a single test, so every density that goes through this helper
        // also proves the offset belonging to its t, for example 226.6 at t = 0.5.
        EXPECT_EQ(offset, t * 453.2);
        if (zooms)
            zooms->push_back(zoom);
    });
    return passes;
}

// Stricter than ==: 0.0 and -0.0 differ, and a NaN equals a NaN of the same bits. Tests use it
// where two routes must do the same arithmetic, and expectColorNear where rounding may differ.
bool sameBits(host::Color a, host::Color b) {
    return std::bit_cast<std::uint64_t>(a.r) == std::bit_cast<std::uint64_t>(b.r) &&
           std::bit_cast<std::uint64_t>(a.g) == std::bit_cast<std::uint64_t>(b.g) &&
           std::bit_cast<std::uint64_t>(a.b) == std::bit_cast<std::uint64_t>(b.b);
}

// The tolerance is absolute and holds for each channel by itself. A NaN channel fails, since no
// comparison with it is true.
void expectColorNear(host::Color actual, host::Color expected, double tolerance,
                     const std::string& what = "") {
    EXPECT_NEAR(actual.r, expected.r, tolerance) << what;
    EXPECT_NEAR(actual.g, expected.g, tolerance) << what;
    EXPECT_NEAR(actual.b, expected.b, tolerance) << what;
}

// A grid of sample coordinates over the texture.
std::vector<std::pair<double, double>> grid(int n) {
    // The shifts 0.37 and 0.61 keep the points strictly inside the texture and off its centre and
    // edges. With n = 4 they run from (0.0925, 0.1525) to (0.8425, 0.9025).
    std::vector<std::pair<double, double>> points;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            points.push_back({(x + 0.37) / n, (y + 0.61) / n});
    return points;
}

// Black at position 0 and white at position 1, so a sample's expected background is simply the
// grey of its v: 0.3 gives (0.3, 0.3, 0.3). To be called before the scene's begin.
void setRampBackground(Scene& scene) {
    host::Gradient ramp;
    ramp.insertKnot(host::GradientKnot{host::Color{0, 0, 0}, 1.0, 0.0, 0.5, 0, 3});
    ramp.insertKnot(host::GradientKnot{host::Color{1, 1, 1}, 1.0, 1.0, 0.5, 0, 3});
    scene.data().setCustomData(BACKGROUND_GRADIENT, ramp);
}

} // namespace

// The count is floor(density) + 1 and t advances by one over that count. Density 2.5 has floor 2,
// hence three passes at 0, 1/3 and 2/3; a whole density of 1.0 still gets its extra last pass;
// -0.5 has floor -1, hence none.
TEST(StarFieldPasses, OnePassPerWholeDensityPlusTheThinnedOne) {
    const double third = 1.0 / 3.0;
    struct Case {
        double density;
        std::vector<Pass> passes;
    };
    const Case cases[] = {
        {0.0, {{0.0, true}}},
        {1.0, {{0.0, false}, {0.5, true}}},
        {2.5, {{0.0, false}, {third, false}, {third + third, true}}},
        {-0.5, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(passesOf(c.density), c.passes) << c.density;
}

// Values that cannot be turned into an Int32 count must give 0 passes before a conversion takes
// place. 2147483647.0 is on the list although its floor fits, because the count is one more than
// the floor and would overflow.
TEST(StarFieldPasses, ADensityWithoutAnInt32FloorHasNoPass) {
    const double inf = std::numeric_limits<double>::infinity();
    for (double density : {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 2147483648.0, 1e300, -1e300,
                           2147483647.0, 2147483647.5, -2147483649.0})
        EXPECT_EQ(starFieldPassCount(density), 0) << density;
    // The largest floor that still works: 2147483646 plus one is exactly the greatest Int32.
    EXPECT_EQ(starFieldPassCount(2147483646.5), 2147483647);
    EXPECT_EQ(starFieldPassCount(0.999), 1);
}

// With one star size for all, the zoom is 0.25 + 10 / 0.5 = 20.25 in each pass and t has no part
// in it.
TEST(StarFieldPasses, ZoomMovesTowardsOneHalfUnlessEveryStarIsOneSize) {
    std::vector<double> zooms;
    passesOf(2.5, true, &zooms);
    ASSERT_EQ(zooms.size(), 3u);
    for (double zoom : zooms)
        EXPECT_NEAR(zoom, 0.25 + 10.0 / 0.5, 1e-12);

    // The helper appends, so without this the indices below would still read the first run's
    // zooms.
    zooms.clear();
    passesOf(2.5, false, &zooms);
    const double base = (1.0 / 0.5) * 20.0;
    // At t = 0 the blend weight t * 12.85 - 4 would be -4; the exact match with the base shows
    // that a negative weight counts as 0.
    EXPECT_EQ(zooms[0], base);
    // At t = 1/3 the weight is 4.2833 - 4 = 0.2833, which takes the zoom from 40 towards 0.5: 40 -
    // 39.5 * 0.2833 is about 28.81.
    EXPECT_NEAR(zooms[1], (0.5 - base) * (1.0 / 3.0 * 12.85 - 4.0) + base, 1e-9);
}

// Neutral means contrast and brightness 0, saturation factor and gamma 1. Even then two kinds of
// colour change, those with no channel above 0 and those that are nearly grey, which is why the
// grading cannot be skipped for neutral settings without changing results.
TEST(Grading, NeutralGradingPassesColoursUpToRounding) {
    RenderSnapshot s;
    s.gradeContrast = 0.0;
    s.gradeBrightness = 0.0;
    s.gradeSaturationFactor = 1.0;
    s.gradeGamma = 1.0;
    struct Case {
        host::Color in, out;
    };
    // In the second case the saturation is 0.0004 / 0.5004, about 0.0008, so the blue excess is
    // dropped. The last case keeps 3.0, since the grading has no upper limit.
    const Case cases[] = {
        {{-1.0, -2.0, 0.0}, {0, 0, 0}},        // nothing above 0: black
        {{0.5, 0.5, 0.5004}, {0.5, 0.5, 0.5}}, // saturation below 0.001: the minimum, grey
        {{0.2, 0.4, 0.8}, {0.2, 0.4, 0.8}},    // passes
        {{3.0, 1.5, 0.75}, {3.0, 1.5, 0.75}},  // unclamped
    };
    for (const Case& c : cases)
        expectColorNear(gradeColor(s, c.in), c.out, 1e-12);
}

// One snapshot is carried through all the steps, so each step first puts the previous step's
// setting back to neutral; a step added here has to do the same.
TEST(Grading, ContrastSaturationAndGamma) {
    RenderSnapshot s;
    s.gradeSaturationFactor = 1.0;
    s.gradeGamma = 1.0;
    s.gradeContrast = -1.0;
    s.gradeBrightness = 0.1;
    // At contrast -1 the input no longer matters: 0.2, 5.0 and -3.0 all land on the middle 0.5
    // plus the brightness 0.1.
    expectColorNear(gradeColor(s, {0.2, 5.0, -3.0}), {0.6, 0.6, 0.6}, 1e-12, "contrast -1");

    s.gradeContrast = 0.0;
    s.gradeBrightness = 0.0;
    // Factor 0 removes the saturation but keeps the HSV value, the largest channel, so the grey is
    // 0.8 and not an average.
    s.gradeSaturationFactor = 0.0;
    expectColorNear(gradeColor(s, {0.2, 0.4, 0.8}), {0.8, 0.8, 0.8}, 1e-12, "saturation factor 0");

    s.gradeSaturationFactor = 8.0; // clamped to full saturation
    // The saturation is (0.8 - 0.4) / 0.8 = 0.5, and times 8 it is 4, held at 1. The smallest
    // channel then falls to 0, the largest stays at 0.8, and 0.6, halfway between them, stays
    // halfway at 0.4.
    expectColorNear(gradeColor(s, {0.4, 0.6, 0.8}), {0.0, 0.4, 0.8}, 1e-12, "saturation factor 8");

    s.gradeSaturationFactor = 1.0;
    s.gradeGamma = 2.0;
    // The gamma is used directly as the exponent, not as its inverse: 0.2 squared is 0.04.
    expectColorNear(gradeColor(s, {0.2, 0.4, 0.8}), {0.04, 0.16, 0.64}, 1e-12, "gamma 2");

    s.gradeGamma = 0.0;
    // A power with exponent 0 is 1 for every base, 0 and NaN included, so the result is exact and
    // needs no tolerance.
    EXPECT_EQ(gradeColor(s, {0.0, 0.4, std::numeric_limits<double>::quiet_NaN()}), (host::Color{1, 1, 1}));
}

// The ramp makes the grey equal to v. The second sample moves u and passes a third argument as
// well, and must still return the very same bits.
TEST(SampleEvaluation, WithoutUsedLayersTheBackgroundDependsOnVOnly) {
    Scene scene;
    setRampBackground(scene);
    scene.data().setBool(LAYER_USE, false);
    scene.begin();
    for (double v : {0.1, 0.3, 0.75}) {
        const host::Color left = scene.sample(0.05, v);
        expectColorNear(left, {v, v, v}, 1e-12);
        EXPECT_TRUE(sameBits(left, scene.sample(0.95, v, 0.4)));
    }
    scene.end();
}

TEST(SampleEvaluation, GammaZeroMakesEverySampleWhiteExceptAFailedPreparation) {
    Scene scene;
    // Removing the entry instead of storing 0 shows that a missing gamma acts as 0, which makes
    // each sample exactly white whatever lies beneath.
    scene.data().remove(GRADE_GAMMA);
    scene.begin();
    for (const auto& [u, v] : grid(4))
        EXPECT_EQ(scene.sample(u, v), (host::Color{1, 1, 1}));
    scene.end();

    // The failure is switched on for this one begin only and off again straight after, as the
    // switch is not part of the scene and would otherwise reach later preparations.
    host::testing::failGradientPreparation(true);
    scene.begin();
    host::testing::failGradientPreparation(false);
    // A default colour and not white: after a failed preparation the grading is not applied
    // either. The scene is still closed with end.
    EXPECT_EQ(scene.sample(0.5, 0.5), host::Color{});
    scene.end();
}

// Black plus brightness 0.2 gives 0.2 in each channel, so the grading must run even where there is
// neither a gradient nor a layer.
TEST(SampleEvaluation, ANullBackgroundIsBlackAndStillGraded) {
    Scene scene;
    scene.data().remove(BACKGROUND_GRADIENT);
    scene.data().setBool(LAYER_USE, false);
    scene.data().setReal(GRADE_BRIGHTNESS, 0.2);
    scene.begin();
    expectColorNear(scene.sample(0.3, 0.3), {0.2, 0.2, 0.2}, 1e-15);
    scene.end();
}

TEST(SampleEvaluation, LayersOfOtherModesAndHostileDensitiesAddNothing) {
    // The reference shows the background alone. It stays between begin and end for the whole loop,
    // while each case builds and closes a scene of its own.
    Scene reference;
    setRampBackground(reference);
    reference.data().setBool(LAYER_USE, false);
    reference.begin();

    const double inf = std::numeric_limits<double>::infinity();
    // The first two rows are modes that no layer kind answers to, with a good density. The others
    // are star fields whose density yields a pass count of 0, so they leave the background's bits
    // untouched.
    const std::pair<Int32, double> cases[] = {{7, 1.0},
                                              {-1, 1.0},
                                              {MODE_STAR_FIELD, std::numeric_limits<double>::quiet_NaN()},
                                              {MODE_STAR_FIELD, inf},
                                              {MODE_STAR_FIELD, -inf},
                                              {MODE_STAR_FIELD, 2147483648.0},
                                              {MODE_STAR_FIELD, 1e300},
                                              {MODE_STAR_FIELD, -0.5}};
    for (const auto& [mode, density] : cases) {
        Scene scene;
        setRampBackground(scene);
        scene.data().setInt32(LAYER_MODE, mode);
        scene.data().setReal(LAYER_DENSITY, density);
        scene.begin();
        for (const auto& [u, v] : grid(5))
            EXPECT_TRUE(sameBits(scene.sample(u, v), reference.sample(u, v))) << mode << " " << density;
        scene.end();
    }
    reference.end();
}

TEST(SampleEvaluation, TwoStarFieldLayersAddTheirSumsOnceEach) {
    // Bright halos so that every sample sees stars; black background, neutral grading.
    const auto configure = [](Scene& scene, bool first, bool second) {
        // Stored on layer 0 before addExtraLayer, because the new layer starts from layer 0's
        // values and so gets the glow too. The other seed then gives it stars in different places,
        // and the two uses are set last, each for its own layer.
        scene.data().setReal(LAYER_GLOW, 2.0);
        scene.addExtraLayer();
        scene.data().setReal(extraLayerParameterId(LAYER_SEED, 1), 3.73);
        scene.data().setBool(LAYER_USE, first);
        scene.data().setBool(extraLayerParameterId(LAYER_USE, 1), second);
        scene.begin();
    };
    Scene both, onlyFirst, onlySecond;
    configure(both, true, true);
    configure(onlyFirst, true, false);
    configure(onlySecond, false, true);
    // Counts the samples where both layers give light. Without a minimum (21 of the 144 points)
    // the sum would also hold if one of the layers were dark everywhere.
    int lit = 0;
    for (const auto& [u, v] : grid(12)) {
        const host::Color a = onlyFirst.sample(u, v);
        const host::Color b = onlySecond.sample(u, v);
        lit += (a.r > 0.0 && b.r > 0.0) ? 1 : 0;
        expectColorNear(both.sample(u, v), {a.r + b.r, a.g + b.g, a.b + b.b}, 1e-12);
    }
    EXPECT_GT(lit, 20);
    both.end();
    onlyFirst.end();
    onlySecond.end();
}

// Three scenes with the same second layer: the first layer masked black, not used, and used
// without a mask. Masked must equal not used to the bit, so a black mask may not leave even a
// rounding trace in the sum.
TEST(SampleEvaluation, ABlackMaskRemovesOnlyItsOwnLayersStars) {
    const auto configure = [](Scene& scene, bool firstUsed, bool masked) {
        scene.data().setReal(LAYER_GLOW, 2.0);
        scene.addExtraLayer();
        scene.data().setReal(extraLayerParameterId(LAYER_SEED, 1), 3.73);
        scene.data().setBool(LAYER_USE, firstUsed);
        // The link is stored after the extra layer was added, so it belongs to layer 0 alone and
        // the second layer stays unmasked.
        if (masked) {
            host::BaseShader* maskNode = nullptr;
            scene.addMask(host::Color{0, 0, 0}, &maskNode);
            scene.data().setLink(LAYER_MASK, maskNode);
        }
        scene.begin();
    };
    Scene masked, withoutFirst, unmasked;
    configure(masked, true, true);
    configure(withoutFirst, false, false);
    configure(unmasked, true, false);
    // Proves that the first layer is visible when unmasked; otherwise the equality above would say
    // nothing about the mask.
    int differs = 0;
    for (const auto& [u, v] : grid(10)) {
        const host::Color m = masked.sample(u, v);
        EXPECT_TRUE(sameBits(m, withoutFirst.sample(u, v))) << u << " " << v;
        differs += sameBits(m, unmasked.sample(u, v)) ? 0 : 1;
    }
    EXPECT_GT(differs, 10);
    masked.end();
    withoutFirst.end();
    unmasked.end();
}

// The turn is about the origin, not the texture's centre: a quarter turn takes (x, y) to (y, -x),
// so (0.2, 0.7) becomes (0.7, -0.2) and the volume position (0.3, 0.4) becomes (0.4, -0.3).
TEST(SampleEvaluation, TheMaskSeesTheRotatedCoordinateAndTheSampleIsPutBack) {
    Scene scene;
    host::BaseShader* maskNode = nullptr;
    FixedMask& mask = scene.addMask(host::Color{1, 1, 1}, &maskNode);
    scene.data().setLink(LAYER_MASK, maskNode);
    scene.data().setReal(LAYER_ROTATE, M_PI / 2);
    scene.begin();

    // Both z values are non-zero on purpose: the mask must see 0 there, and the caller must find
    // 0.5 and 0.9 again afterwards.
    host::VolumeData volume{host::Vector3{0.3, 0.4, 0.5}};
    host::SampleRecord record;
    record.p = host::Vector3{0.2, 0.7, 0.9};
    record.vd = &volume;
    scene.star().evaluateSample(scene.shader, record);
    EXPECT_EQ(mask.samples, 1);
    EXPECT_NEAR(mask.lastCoordinate.x, 0.7, 1e-15);
    EXPECT_NEAR(mask.lastCoordinate.y, -0.2, 1e-15);
    EXPECT_EQ(mask.lastCoordinate.z, 0.0);
    EXPECT_NEAR(mask.lastVolumePosition.x, 0.4, 1e-15);
    EXPECT_NEAR(mask.lastVolumePosition.y, -0.3, 1e-15);
    EXPECT_EQ(mask.lastVolumePosition.z, 0.0);
    // Compared exactly. Turning the coordinate back would leave rounding errors and could not
    // recover z, so the caller's values have to be kept and restored as they were.
    EXPECT_EQ(record.p, (host::Vector3{0.2, 0.7, 0.9}));
    EXPECT_EQ(volume.p, (host::Vector3{0.3, 0.4, 0.5}));

    // Volume data is optional: a null pointer must not be followed, and the mask must still be
    // sampled, once more than before.
    record.vd = nullptr; // without volume data only the coordinate is turned
    scene.star().evaluateSample(scene.shader, record);
    EXPECT_EQ(mask.samples, 2);
    EXPECT_EQ(record.p, (host::Vector3{0.2, 0.7, 0.9}));
    scene.end();
}

// The mask is black, so had it been applied the star would be gone; the star's full colour and the
// sample count of 0 together show that this mode ignores the link.
TEST(SampleEvaluation, AMaskOnASingleStarIsNotSampled) {
    Scene scene;
    host::BaseShader* maskNode = nullptr;
    FixedMask& mask = scene.addMask(host::Color{0, 0, 0}, &maskNode);
    scene.data().setLink(LAYER_MASK, maskNode);
    scene.data().setInt32(LAYER_MODE, MODE_SINGLE_STAR);
    scene.begin();
    expectColorNear(scene.sample(0.5, 0.5), {0.9, 0.69, 0.25}, 1e-12);
    EXPECT_EQ(mask.samples, 0);
    scene.end();
}

TEST(SampleEvaluation, SingleStarsComeLastAndTheirCoreCoversWhatLiesBeneath) {
    // Layer 0 is a single star; extra layer 1 a glowing star field over a grey background.
    const auto configure = [](Scene& scene, bool starField, bool singleStar) {
        // The order matters: the extra layer takes over glow 2 and the star field mode from layer
        // 0, and only then does layer 0 become a single star with glow 0. Its place before the
        // field in the list shows that single stars are drawn after the fields regardless of list
        // order.
        host::Gradient grey = constantGradient(host::Color{0.1, 0.1, 0.1});
        scene.data().setCustomData(BACKGROUND_GRADIENT, grey);
        scene.data().setReal(LAYER_GLOW, 2.0);
        scene.addExtraLayer();
        scene.data().setInt32(LAYER_MODE, MODE_SINGLE_STAR);
        scene.data().setReal(LAYER_GLOW, 0.0);
        scene.data().setBool(LAYER_USE, singleStar);
        scene.data().setBool(extraLayerParameterId(LAYER_USE, 1), starField);
        scene.begin();
    };
    Scene both, fieldOnly;
    configure(both, true, true);
    configure(fieldOnly, true, false);
    const host::Color star{0.9, 0.69, 0.25};
    // In the core: only the star's colour, though the field and background lie beneath.
    for (double v : {0.5, 0.51})
        expectColorNear(both.sample(0.5, v), star, 1e-12);
    // Outside it: the field and background, the star adding nothing without glow.
    EXPECT_TRUE(sameBits(both.sample(0.5, 0.55), fieldOnly.sample(0.5, 0.55)));
    both.end();
    fieldOnly.end();

    // A later single star's core replaces an earlier one's; single stars after it add to it.
    Scene stars;
    // Set before the two layers are added, so both start as single stars at the same centre as
    // layer 0.
    stars.data().setInt32(LAYER_MODE, MODE_SINGLE_STAR);
    stars.addExtraLayer();
    stars.addExtraLayer();
    stars.data().setColor(extraLayerParameterId(LAYER_COLOR, 1), host::Color{0.1, 0.2, 0.3});
    // Layer 2 sits 0.2 to the side: at the centre its halo is (0.05 / 0.4)^2 = 0.015625 of its colour.
    stars.data().setReal(extraLayerParameterId(LAYER_STAR_X, 2), 0.2);
    stars.data().setReal(extraLayerParameterId(LAYER_GLOW, 2), 1.0);
    stars.data().setColor(extraLayerParameterId(LAYER_COLOR, 2), host::Color{0.4, 0.4, 0.4});
    stars.begin();
    // Layer 1's core replaces layer 0's colour, then layer 2 adds 0.4 * 0.015625 = 0.00625 to each
    // channel: 0.1 becomes 0.10625. Layer 0 leaves no trace.
    expectColorNear(stars.sample(0.5, 0.5), {0.10625, 0.20625, 0.30625}, 1e-12);
    stars.end();
}

// No colour is compared, since many results are not finite. Each of the nine values goes through
// preparation, sampling and closing in both modes.
TEST(SampleEvaluation, ExtremeStoredValuesStayWithinDefinedArithmetic) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double values[] = {nan, inf, -inf, 1e300, -1e300, 0.0, -0.0, 4.9e-324, 2147483648.0};
    for (double value : values) {
        for (Int32 mode : {MODE_STAR_FIELD, MODE_SINGLE_STAR}) {
            Scene scene;
            host::SettingsContainer& data = scene.data();
            data.setInt32(LAYER_MODE, mode);
            // An extreme density would give no passes, and the other extreme values would then
            // never reach the star arithmetic. So only the values near 0 are used as densities,
            // one pass each, and the rest (NaN too, as its comparison is false) fall back to 1.5,
            // two passes.
            data.setReal(LAYER_DENSITY, mode == MODE_STAR_FIELD && std::fabs(value) < 10.0 ? value : 1.5);
            for (Int32 id :
                 {LAYER_SEED,          LAYER_SCALE,        LAYER_ROTATE,          LAYER_STAR_SIZE,
                  LAYER_STAR_X,        LAYER_STAR_Y,       LAYER_SUNSPOTS_EXTENT, LAYER_SUNSPOTS_SCALE,
                  LAYER_SUNSPOTS_SEED, LAYER_BRIGHTNESS,   LAYER_FLARE_ROTATION,  LAYER_GLOW,
                  LAYER_FLARE_WIDTH,   LAYER_FLARE_LENGTH, LAYER_HUE_SHIFT,       GRADE_BRIGHTNESS,
                  GRADE_CONTRAST,      GRADE_SATURATION,   GRADE_GAMMA,           ASPECT_RATIO})
                data.setReal(id, value);
            // LAYER_SHOW_FLARES is otherwise stored as an Int32; as a real it can hold NaN or
            // 1e300, which have no Int32 value and must not be converted blindly.
            data.setReal(LAYER_SHOW_FLARES, value);
            data.setReal(LAYER_FLARE_TYPE, value);
            data.setReal(LAYER_COLOR_MODE, value);
            data.setColor(LAYER_COLOR, host::Color{value, 0.5, value});
            scene.begin();
            for (const auto& [u, v] : {std::pair{0.5, 0.5}, std::pair{0.1, 0.9}, std::pair{1e300, -1e300}})
                scene.sample(u, v, value);
            scene.end();
        }
    }
}

// The standalone host's renderer hands the module whole blocks of samples: each must come back with the
// bits its own sample call gives, flat and on the sphere, masks, single stars and a gamma grading
// included, on every way of working stars out, and with volume data; a shader that does not answer
// blocks (a mask) is sampled one by one by the host. The block holds pixels' four sub-samples, as the
// renderer sends them, which the module takes together: pixels much smaller than a star cell (their
// sub-samples read the same cells) and pixels larger than one (they often do not), and a last group of three.
TEST(SampleEvaluation, ABlockOfSamplesGivesEachSampleItsOwnBits) {
    std::vector<host::Vector3> points;
    // Pushes the four sub-samples of a pixel one after the other, at a quarter and three quarters
    // of its width and height. That order is what makes each run of four points in the block one
    // pixel.
    const auto addPixels = [&points](double u0, double v0, double pixel, int columns, int rows) {
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
                for (int j = 0; j < 2; ++j)
                    for (int i = 0; i < 2; ++i)
                        points.push_back(host::Vector3{u0 + (x + 0.25 + 0.5 * i) * pixel,
                                                       v0 + (y + 0.25 + 0.5 * j) * pixel, 0.0});
    };
    addPixels(0.0, 0.0, 1.0 / 41, 41, 23);
    addPixels(0.3, 0.6, 1.0 / 4096, 40, 20);
    // 3772 points of large pixels and 3200 of small ones make 6972, a multiple of four. Dropping
    // one leaves the final group of three.
    points.resize(points.size() - 1);
    for (const lanes::LanePath path : testsupport::ALL_LANE_PATHS) {
        // Holds the path for the rest of the loop body, so the scene is built, prepared and
        // sampled under it. Block and single samples are compared within one path, not between
        // paths.
        const testsupport::ForcedLanePathVariable forced(path);
        for (const bool skySphere : {false, true}) {
            Scene scene;
            makeHeavy(scene);
            // Over a background that changes along v, which a block looks up row by row.
            setRampBackground(scene);
            // And a field of small stars without glow, whose samples look only where its stars reach,
            // under a turned noise mask that works out neighbouring samples together.
            scene.addExtraLayer();
            // The newest extra layer's index equals the layer count, so the 6 is right only while
            // makeHeavy leaves five extra layers. Change both together.
            const auto culled = [](Int32 layer0Id) { return extraLayerParameterId(layer0Id, 6); };
            ASSERT_TRUE(host::registerBuiltinShaders());
            auto noise = host::allocShader(host::shadertype::NOISE);
            ASSERT_NE(noise, nullptr);
            // Defaults first, then the scale, which they would otherwise overwrite.
            noise->shaderData()->initDefaults(noise.get());
            noise->data().setReal(host::noiseshader::SCALE, 300.0);
            // The material takes ownership here and noise is empty afterwards; the returned plain
            // pointer serves as the link for three layers.
            host::Node* noiseNode = scene.material->children().append(std::move(noise));
            scene.data().setLink(culled(LAYER_MASK), noiseNode);
            // Under a nebula and dust drawn from the same noise, which dims the single stars listed before
            // it sample by sample.
            for (const Int32 mode : {MODE_NEBULA, MODE_DUST}) {
                scene.addExtraLayer();
                // Read again after each addition, as the index grows: 7 for the nebula, 8 for the
                // dust.
                const Int32 n = scene.data().getInt32(EXTRA_LAYER_COUNT);
                const auto id = [n](Int32 layer0Id) { return extraLayerParameterId(layer0Id, n); };
                scene.data().setInt32(id(LAYER_MODE), mode);
                scene.data().setLink(id(LAYER_MASK), noiseNode);
                scene.data().setReal(id(LAYER_BRIGHTNESS), 0.6);
            }
            scene.data().setReal(culled(LAYER_ROTATE), 0.3);
            scene.data().setReal(culled(LAYER_DENSITY), 3.4);
            scene.data().setReal(culled(LAYER_SCALE), 0.15);
            scene.data().setReal(culled(LAYER_GLOW), 0.0);
            scene.data().setInt32(culled(LAYER_SHOW_FLARES), FLARES_NEVER);
            scene.data().setReal(culled(LAYER_SEED), 5.5);
            scene.data().setReal(GRADE_GAMMA, 1.2);
            scene.data().setBool(SKY_SPHERE, skySphere);
            host::BaseShader* maskNode = nullptr;
            scene.addMask(host::Color{0.25, 0.5, 1.0}, &maskNode);
            scene.begin();
            // The scene's shader answers the block itself, the mask is the one the host samples
            // point by point. Both must report the block as evaluated.
            for (host::BaseShader* shader : {scene.shader, maskNode}) {
                // Filled with -1 so that a sample the block leaves out shows up as a difference.
                std::vector<host::Color> colors(points.size(), host::Color{-1.0, -1.0, -1.0});
                host::SampleBlockRecord block;
                block.points = points.data();
                block.colors = colors.data();
                block.count = static_cast<Int32>(points.size());
                shader->sampleBlock(block);
                EXPECT_TRUE(block.evaluated);
                for (std::size_t i = 0; i < points.size(); ++i) {
                    host::SampleRecord record;
                    record.p = points[i];
                    const host::Color one = shader->sample(record);
                    // Compares the bytes of the whole colour, so signed zeros and NaNs must agree
                    // as well.
                    ASSERT_EQ(std::memcmp(&one, &colors[i], sizeof one), 0)
                        << "sample " << i << (skySphere ? " on the sphere, " : " flat, ")
                        << testsupport::lanePathLabel(path);
                }
            }
            // With volume data, as a mask of a layer on the sky sphere gets it: the flat texture's masks
            // see the volume position (the noise mask draws in sky space then), the sphere's do not.
            std::vector<host::Vector3> volumes;
            for (const host::Vector3& p : points)
                volumes.push_back({p.y - 0.5, 0.3, p.x - 0.5});
            std::vector<host::Color> colors(points.size(), host::Color{-1.0, -1.0, -1.0});
            host::SampleBlockRecord block;
            block.points = points.data();
            // Parallel to points: entry i belongs to sample i, so both arrays have count entries.
            block.volumes = volumes.data();
            block.colors = colors.data();
            block.count = static_cast<Int32>(points.size());
            scene.shader->sampleBlock(block);
            EXPECT_TRUE(block.evaluated);
            for (std::size_t i = 0; i < points.size(); ++i) {
                host::VolumeData volume;
                volume.p = volumes[i];
                host::SampleRecord record;
                record.p = points[i];
                record.vd = &volume;
                const host::Color one = scene.shader->sample(record);
                ASSERT_EQ(std::memcmp(&one, &colors[i], sizeof one), 0)
                    << "sample " << i << " with its volume" << (skySphere ? " on the sphere, " : " flat, ")
                    << testsupport::lanePathLabel(path);
            }
            scene.end();
        }
    }
}

// Each kind of layer, alone over a ramp background and over a glowing star field with it, gives every
// sample the same bits through a group of one (the host's sample call, and a block of one sample) as
// through a block of many, flat and on the sphere, on every way of working stars out. Its samples are
// pixels' four sub-samples, small ones (which read the same cells) and large ones, near the poles too.
TEST(SampleEvaluation, EachLayerKindGivesTheSameBitsInAGroupOfOneAndInAGroupOfMany) {
    // One layer kind to try; the name appears only in failure messages.
    struct Kind {
        const char* name;
        Int32 mode;
        bool withNoiseMask;
    };
    const Kind kinds[] = {
        {"star field", MODE_STAR_FIELD, false},
        {"star field under a mask", MODE_STAR_FIELD, true},
        {"single star", MODE_SINGLE_STAR, false},
        {"nebula", MODE_NEBULA, true},
        {"dust", MODE_DUST, true},
        {"stars", MODE_STARS, false},
        {"stars thinned by a mask", MODE_STARS, true},
    };
    std::vector<host::Vector3> points;
    // Four patches: the whole texture in large pixels, a small piece near the centre in tiny ones,
    // and one at each end of v, the last reaching slightly past 1. They add up to 4032 points,
    // with k % 2 as the sub-sample's column and k / 2 as its row.
    for (const auto& [u0, v0, pixel, columns, rows] :
         {std::tuple{0.0, 0.0, 1.0 / 24, 24, 24}, std::tuple{0.45, 0.47, 1.0 / 2048, 24, 12},
          std::tuple{0.1, 0.0, 1.0 / 512, 12, 6}, std::tuple{0.7, 0.995, 1.0 / 512, 12, 6}})
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
                for (int k = 0; k < 4; ++k)
                    points.push_back(host::Vector3{u0 + (x + 0.25 + 0.5 * (k % 2)) * pixel,
                                                   v0 + (y + 0.25 + 0.5 * (k / 2)) * pixel, 0.0});
    ASSERT_TRUE(host::registerBuiltinShaders());
    for (const lanes::LanePath path : testsupport::ALL_LANE_PATHS) {
        const testsupport::ForcedLanePathVariable forced(path);
        for (const bool skySphere : {false, true}) {
            for (const Kind& kind : kinds) {
                for (const bool overStars : {false, true}) {
                    Scene scene, without;
                    // Both scenes get the same settings except for the extra layer's use, so a
                    // difference between them comes from that layer alone.
                    for (Scene* s : {&scene, &without}) {
                        setRampBackground(*s);
                        s->data().setBool(SKY_SPHERE, skySphere);
                        s->data().setReal(LAYER_DENSITY, 2.5);
                        s->data().setReal(LAYER_GLOW, 0.3);
                        s->data().setBool(LAYER_USE, overStars);
                        s->addExtraLayer();
                        const auto id = [](Int32 layer0Id) { return extraLayerParameterId(layer0Id, 1); };
                        // Set explicitly in both scenes, since the new layer would otherwise start
                        // with layer 0's use, which is off when overStars is false.
                        s->data().setBool(id(LAYER_USE), s == &scene);
                        s->data().setInt32(id(LAYER_MODE), kind.mode);
                        s->data().setReal(id(LAYER_DENSITY), 3.4);
                        s->data().setReal(id(LAYER_SCALE), kind.mode == MODE_SINGLE_STAR ? 3.0 : 0.2);
                        s->data().setReal(id(LAYER_BRIGHTNESS), 0.7);
                        // Enough stars, wide enough, that most samples see some.
                        s->data().setReal(id(LAYER_STAR_COUNT), 100000.0);
                        s->data().setReal(id(LAYER_CORE_WIDTH), 4.0);
                        if (kind.withNoiseMask) {
                            // Each scene gets a noise shader of its own, because its material
                            // takes ownership of the one appended.
                            auto noise = host::allocShader(host::shadertype::NOISE);
                            ASSERT_NE(noise, nullptr);
                            noise->shaderData()->initDefaults(noise.get());
                            noise->data().setReal(host::noiseshader::SCALE, 40.0);
                            s->data().setLink(id(LAYER_MASK),
                                              s->material->children().append(std::move(noise)));
                        }
                    }
                    without.begin();
                    scene.begin();
                    std::vector<host::Color> many(points.size(), host::Color{-1.0, -1.0, -1.0});
                    host::SampleBlockRecord block;
                    block.points = points.data();
                    block.colors = many.data();
                    block.count = static_cast<Int32>(points.size());
                    scene.shader->sampleBlock(block);
                    EXPECT_TRUE(block.evaluated);
                    int lit = 0;
                    for (std::size_t i = 0; i < points.size(); ++i) {
                        host::Color alone{-1.0, -1.0, -1.0};
                        host::SampleBlockRecord one;
                        one.points = &points[i];
                        one.colors = &alone;
                        one.count = 1;
                        scene.shader->sampleBlock(one);
                        host::SampleRecord record;
                        record.p = points[i];
                        const host::Color called = scene.shader->sample(record);
                        // Three routes to one colour: a block of one, the host's sample call and
                        // the large block. Neighbours taken in the same group may not influence a
                        // sample's bits.
                        ASSERT_TRUE(sameBits(alone, many[i]) && sameBits(called, many[i]))
                            << kind.name << (overStars ? " over stars" : "") << ", sample " << i
                            << (skySphere ? " on the sphere, " : " flat, ")
                            << testsupport::lanePathLabel(path);
                        host::SampleRecord bare;
                        bare.p = points[i];
                        // Counts the samples that the layer under test changes. More than 201 of
                        // the 4032 must differ, or the equal bits above could come from the
                        // background alone.
                        lit += !sameBits(without.shader->sample(bare), many[i]);
                    }
                    // The comparison is only as good as the layer's part in it.
                    EXPECT_GT(lit, static_cast<int>(points.size()) / 20)
                        << kind.name << (skySphere ? " on the sphere" : " flat");
                    scene.end();
                    without.end();
                }
            }
        }
    }
}
