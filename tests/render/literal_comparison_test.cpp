#include "forced_lane_path.h"
#include "literal_sample.h"
#include "random_values.h"
#include "render_test_support.h"

#include "render/sky_sphere/sphere_geometry.h"
#include "render/stars/stars_plan.h"

#include <host/maths/noise.h>
#include <host/nodes/gradient.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

using namespace nightdust;
using namespace nightdust::testsupport;

// The renderer against the literal sample math, bit for bit, on random scenes: every shortcut the
// renderer takes must leave every bit of every sample as it was.

namespace {

void writeRandomLayer(Scene& scene, Random& random, Int32 layer) {
    host::SettingsContainer& data = scene.data();
    const auto id = [layer](Int32 layer0Id) { return layerParameterId(layer0Id, layer); };
    data.setBool(id(LAYER_USE), random.chance(0.85));
    const Int32 modes[] = {MODE_STAR_FIELD,  MODE_STAR_FIELD,  MODE_STAR_FIELD,
                           MODE_SINGLE_STAR, MODE_SINGLE_STAR, MODE_NEBULA,
                           MODE_DUST,        MODE_STARS,       7};
    data.setInt32(id(LAYER_MODE), random.pick(modes));
    data.setReal(id(LAYER_DENSITY), randomDensity(random));
    data.setReal(id(LAYER_SEED), random.real(0.0, 100.0, {0.0, 25.87, 1e10}));
    data.setReal(id(LAYER_SCALE), random.real(0.01, 4.0, {0.5, 0.0, 0.01, 3.3}));
    data.setBool(id(LAYER_NO_SIZE_VARIATION), random.chance(0.2));
    data.setReal(id(LAYER_ROTATE), random.real(0.0, 7.0, {0.0}));
    data.setReal(id(LAYER_STAR_SIZE), random.real(0.0, 6.0, {0.5, 0.0, 1.0, 1e-310}));
    data.setReal(id(LAYER_STAR_X), random.real(-0.5, 0.5, {0.0}));
    data.setReal(id(LAYER_STAR_Y), random.real(-0.5, 0.5, {0.0}));
    data.setReal(id(LAYER_SUNSPOTS_EXTENT), random.real(0.0, 1.0, {0.0, 0.4}));
    data.setReal(id(LAYER_SUNSPOTS_SCALE), random.real(0.01, 3.0, {1.0, 0.0}));
    data.setInt32(id(LAYER_SUNSPOTS_SEED), random.integer(-100000, 100000));
    const Int32 colorModes[] = {COLOR_MODE_RANDOM, COLOR_MODE_SIZE_DEPENDENT, COLOR_MODE_MASK, 4};
    data.setInt32(id(LAYER_COLOR_MODE), random.pick(colorModes));
    if (random.chance(0.9))
        data.setCustomData(id(LAYER_COLOR_GRADIENT), randomGradient(random));
    else
        data.remove(id(LAYER_COLOR_GRADIENT));
    data.setColor(id(LAYER_COLOR), random.color(1.5));
    data.setReal(id(LAYER_HUE_SHIFT),
                 random.chance(0.4) ? 0.0 : random.real(0.0, 6.283185307179586, {3.14, 7.0}));
    data.setReal(id(LAYER_BRIGHTNESS), random.real(0.0, 3.0, {1.0, 0.0, -1.0, INF, NaN}));
    data.setReal(id(LAYER_GLOW), random.chance(0.4) ? 0.0 : random.real(0.0, 1.0, {0.0, 0.3, -0.0}));
    const Int32 showFlares[] = {FLARES_SIZE_DEPENDENT, FLARES_ALWAYS, FLARES_NEVER, FLARES_NEVER, 5};
    data.setInt32(id(LAYER_SHOW_FLARES), random.pick(showFlares));
    const Int32 flareTypes[] = {FLARE_TWO_CROSSES, FLARE_ONE_CROSS, FLARE_SINGLE, -1};
    data.setInt32(id(LAYER_FLARE_TYPE), random.pick(flareTypes));
    data.setReal(id(LAYER_FLARE_ROTATION), random.real(0.0, 7.0, {0.0}));
    data.setReal(id(LAYER_FLARE_WIDTH), random.real(0.0, 1.0, {0.75, 0.0, 1.0, 0.99}));
    data.setReal(id(LAYER_FLARE_LENGTH), random.real(0.0, 1.0, {0.25, 0.0, 1.0}));
    if (random.chance(0.3)) {
        host::BaseShader* maskNode = nullptr;
        scene.addMask(random.color(1.0), &maskNode).record = false;
        data.setLink(id(LAYER_MASK), maskNode);
    } else {
        data.setEmptyLink(id(LAYER_MASK));
    }
}

void writeRandomScene(Scene& scene, Random& random) {
    host::SettingsContainer& data = scene.data();
    const Int32 extraLayers = random.integer(0, 4);
    for (Int32 n = 1; n <= extraLayers; ++n)
        scene.addExtraLayer();
    for (Int32 layer = 0; layer <= extraLayers; ++layer)
        writeRandomLayer(scene, random, layer);
    if (random.chance(0.9))
        data.setCustomData(BACKGROUND_GRADIENT, randomGradient(random));
    else
        data.remove(BACKGROUND_GRADIENT);
    data.setReal(GRADE_CONTRAST, random.real(-1.0, 1.0, {0.0, -1.0}));
    data.setReal(GRADE_BRIGHTNESS, random.real(-0.5, 0.5, {0.0}));
    data.setReal(GRADE_SATURATION, random.real(-1.0, 1.0, {0.0, -1.0}));
    data.setReal(GRADE_GAMMA, random.real(0.3, 2.5, {1.0, 1.0, 0.0}));
    data.setReal(SKY_ROTATION, random.real(-6.283185307179586, 6.283185307179586, {0.0, 0.0}));
    data.setInt32(ASPECT_MODE, random.chance(0.8) ? ASPECT_MODE_CUSTOM : ASPECT_MODE_RENDER_SETTINGS);
    data.setReal(ASPECT_RATIO, random.real(0.5, 3.0, {1.0, 2.0, 0.0}));
}

double cellHash(double column, double row, double seed) {
    const auto frac = [](double x) { return x - std::floor(x); };
    const double a = frac(column * 123.34);
    const double b = frac(row * 456.21);
    const double s = (a + seed) * a + (b + seed) * b;
    return frac((((s + seed) * s) + (b + seed) * b) * s);
}

// A point within a few output pixels of a `stars` layer's stored star (a cluster's member or a field
// star), or on the seam at u = 0/1 at its height; false when the layer keeps none.
bool nearStoredStar(const RenderSnapshot& snapshot, Int32 layer, Random& random, bool sphere,
                    host::Vector3& point) {
    const stars::StarsPlan* plan = snapshot.starsPlan(layer);
    if (!plan || plan->members.members.empty())
        return false;
    const auto count = static_cast<Int32>(plan->members.members.size());
    const auto k = static_cast<std::uint32_t>(random.integer(0, count - 1));
    // The cell the member is in: the last whose first member is at or before it.
    const auto cell = static_cast<std::uint64_t>(
        std::upper_bound(plan->members.first.begin(), plan->members.first.end(), k) -
        plan->members.first.begin() - 1);
    const stars::CellMember& star = plan->members.members[k];
    double u = 0.0, v = 0.0;
    if (sphere) {
        const double* p = star.direction;
        u = std::atan2(p[1], p[0]) / (2.0 * sphere::PI);
        u = u - std::floor(u);
        v = std::acos(std::clamp(p[2], -1.0, 1.0)) / sphere::PI;
    } else {
        const auto n = static_cast<std::uint64_t>(plan->flatCells);
        u = (static_cast<double>(cell % n) + star.x) / plan->flatCells;
        v = (static_cast<double>(cell / n) + star.y) / plan->flatCells;
    }
    const double pixels = random.chance(0.5) ? 1.5 : 6.0;
    const double seam[] = {0.0, 1e-9, 1.0 - 1e-9};
    point = {random.chance(0.1) ? random.pick(seam) : u + random.uniform(-pixels, pixels) / 4096.0,
             v + random.uniform(-pixels, pixels) / 2048.0, 0.0};
    return true;
}

// Texture coordinates where something happens: near a single star's centre, or near a star of a star
// field's first pass (where cores, flares and their edges are), besides anywhere at all.
std::vector<host::Vector3> interestingPoints(const RenderSnapshot& snapshot, Random& random, int count) {
    std::vector<host::Vector3> points;
    const double aspect = snapshot.aspect;
    const auto w = [&random] { return random.chance(0.85) ? 0.0 : random.real(-0.05, 0.05, {0.01}); };
    while (static_cast<int>(points.size()) < count) {
        const Int32 layer = random.integer(0, static_cast<int>(snapshot.settings.count()) - 1);
        const LayerSettings& L = snapshot.settings[layer];
        const double roll = random.uniform(0.0, 1.0);
        host::Vector3 nearStar;
        if (L.mode == MODE_STARS && roll < 0.6 && nearStoredStar(snapshot, layer, random, false, nearStar)) {
            points.push_back(nearStar);
        } else if (roll < 0.3 && L.mode == MODE_SINGLE_STAR && std::isfinite(L.starSize)) {
            const double reach = 0.06 * std::fabs(L.starSize);
            points.push_back({0.5 + L.starX + random.uniform(-reach, reach) / aspect,
                              0.5 + L.starY + random.uniform(-reach, reach), w()});
        } else if (roll < 0.65 && L.mode == MODE_STAR_FIELD) {
            const double base = (1.0 / L.scale) * 20.0;
            const double zoom = L.noSizeVariation ? (0.5 - base) * 0.5 + base : base;
            const double column = std::floor(random.uniform(-0.5, 0.5) * zoom * aspect);
            const double row = std::floor(random.uniform(-0.5, 0.5) * zoom);
            const double D = cellHash(column, row, L.seed);
            const double reach = random.chance(0.5) ? 0.03 : 0.6;
            const double px = column + D + random.uniform(-reach, reach);
            const double py = row + (D * 10.0 - std::floor(D * 10.0)) + random.uniform(-reach, reach);
            points.push_back({px / zoom / aspect + 0.5, 0.5 - py / zoom, w()});
        } else if (roll < 0.97) {
            points.push_back({random.uniform(-0.1, 1.1), random.uniform(-0.1, 1.1), w()});
        } else {
            points.push_back({random.wild(), random.chance(0.5) ? random.wild() : 0.5, w()});
        }
    }
    return points;
}

// With Sky Sphere on: points near the stars of a star field's first pass on the sphere, near a
// single star, along the seam at u = 0/1 and near the poles, besides anywhere at all.
std::vector<host::Vector3> interestingSpherePoints(const RenderSnapshot& snapshot, Random& random,
                                                   int count) {
    std::vector<host::Vector3> points;
    const auto w = [&random] { return random.chance(0.85) ? 0.0 : random.real(-0.05, 0.05, {0.01}); };
    while (static_cast<int>(points.size()) < count) {
        const Int32 layer = random.integer(0, static_cast<int>(snapshot.settings.count()) - 1);
        const LayerSettings& L = snapshot.settings[layer];
        const double roll = random.uniform(0.0, 1.0);
        const double reach = random.chance(0.5) ? 0.03 : 0.6;
        host::Vector3 nearStar;
        if (L.mode == MODE_STARS && roll < 0.6 && nearStoredStar(snapshot, layer, random, true, nearStar)) {
            points.push_back(nearStar);
        } else if (roll < 0.2 && L.mode == MODE_SINGLE_STAR && std::isfinite(L.starSize)) {
            const double v = 0.5 + L.starY + random.uniform(-0.06, 0.06) * std::fabs(L.starSize);
            const double stretch = std::max(0.02, std::cos(sphere::PI * (0.5 - v)));
            points.push_back(
                {0.5 + L.starX + random.uniform(-0.03, 0.03) * std::fabs(L.starSize) / stretch, v, w()});
        } else if (roll < 0.6 && L.mode == MODE_STAR_FIELD) {
            const double base = (1.0 / L.scale) * 20.0;
            const double zoom = L.noSizeVariation ? (0.5 - base) * 0.5 + base : base;
            if (!(zoom > 0.0 && zoom < 1e4))
                continue;
            // Half the rows near a pole.
            const double low = random.chance(0.5) ? -0.5 * zoom : 0.5 * zoom - 3.0;
            const double row = std::floor(random.chance(0.5) ? random.uniform(-0.5 * zoom, 0.5 * zoom)
                                                             : random.uniform(low, low + 3.0));
            const double columns = sphere::rowColumns(row, zoom, 0.0);
            if (!(columns > 0.0))
                continue;
            const double column = std::floor(random.uniform(0.0, columns));
            const double D = cellHash(column, row, L.seed);
            const double latitude =
                (row + (D * 10.0 - std::floor(D * 10.0))) / zoom + random.uniform(-reach, reach) / zoom;
            const double stretch = std::max(0.02, std::cos(sphere::PI * latitude));
            const double longitude =
                (column + D) / columns + random.uniform(-reach, reach) / (2.0 * zoom * stretch);
            points.push_back({longitude, 0.5 - latitude, w()});
        } else if (roll < 0.7) {
            const double seam[] = {0.0, 1.0, 1e-9, 1.0 - 1e-9, -1e-3, 1.001, 2.0};
            points.push_back({random.pick(seam), random.uniform(-0.1, 1.1), w()});
        } else if (roll < 0.8) {
            const double v = random.uniform(0.0, 0.02);
            points.push_back({random.uniform(0.0, 1.0), random.chance(0.5) ? v : 1.0 - v, w()});
        } else if (roll < 0.97) {
            points.push_back({random.uniform(-0.1, 1.1), random.uniform(-0.1, 1.1), w()});
        } else {
            points.push_back({random.wild(), random.chance(0.5) ? random.wild() : 0.5, w()});
        }
    }
    return points;
}

std::string describe(host::Color c) {
    std::ostringstream out;
    out.precision(17);
    out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
    return out.str();
}

// Bit for bit, except that any two NaNs match: which NaN an invalid operation or a NaN operand yields
// (its sign above all) depends on how the compiler orders commutative operations, so it differs
// between optimisation levels and sanitizer builds.
bool sameBits(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameBits(const host::Color& a, const host::Color& b) {
    return sameBits(a.r, b.r) && sameBits(a.g, b.g) && sameBits(a.b, b.b);
}

struct Mismatch {
    int scene = 0;
    host::Vector3 point;
    host::Color literal;
    host::Color real;
};

// Compares the two on `points` random points of each of `scenes` random scenes; the first mismatch is
// reported with what it takes to find it again. `started` sees each scene's snapshot after its render
// start.
int compareOnRandomScenes(std::uint64_t seed, int scenes, int points, std::vector<Mismatch>& mismatches,
                          bool skySphere = false,
                          const std::function<void(const RenderSnapshot&)>& started = {}) {
    Random random(seed);
    int compared = 0;
    const double wildness[] = {0.0, 0.03, 0.15};
    for (int s = 0; s < scenes; ++s) {
        Scene scene;
        random.setWildness(random.pick(wildness));
        writeRandomScene(scene, random);
        if (skySphere)
            scene.data().setBool(SKY_SPHERE, true);
        const bool failPreparation = random.chance(0.03);
        const bool failNoise = random.chance(0.05);
        // A failed preparation holds for the whole render, from its start to its end.
        host::testing::failNoiseCreate(failNoise);
        host::testing::failGradientPreparation(failPreparation);
        scene.begin();
        host::testing::failNoiseCreate(false);
        if (started)
            started(scene.snapshot());
        host::VolumeData volume{host::Vector3{0.3, -0.2, 0.7}};
        const std::vector<host::Vector3> where =
            skySphere ? interestingSpherePoints(scene.snapshot(), random, points)
                      : interestingPoints(scene.snapshot(), random, points);
        for (const host::Vector3& p : where) {
            host::SampleRecord forLiteral;
            forLiteral.p = p;
            host::SampleRecord forRenderer = forLiteral;
            if (random.chance(0.3)) {
                forLiteral.vd = &volume;
                forRenderer.vd = &volume;
            }
            const host::Color expected = literal::evaluateSample(scene.snapshot(), forLiteral);
            const host::Color actual = scene.star().evaluateSample(scene.shader, forRenderer);
            ++compared;
            if (!sameBits(expected, actual) || std::memcmp(&forRenderer.p, &p, sizeof p) != 0)
                mismatches.push_back({s, p, expected, actual});
        }
        host::testing::failGradientPreparation(false);
        scene.end();
    }
    return compared;
}

} // namespace

// On each way of working out the stars in turn (NIGHTDUST_SIMD), as far as the processor has it.
class LiteralComparisonOnLanePath : public ::testing::TestWithParam<lanes::LanePath> {};

TEST_P(LiteralComparisonOnLanePath, TheRendererGivesTheLiteralBitsOnRandomScenes) {
    const lanes::LanePath path = GetParam();
    if (!lanes::lanePathAvailable(path))
        GTEST_SKIP() << "this processor (or build) has no " << lanePathLabel(path) << " path";
    const ForcedLanePathVariable forced(path);
    // A variable the module ignored would compare one path three times: each render start must have
    // taken the forced one, and the vector paths must have had layers to work on.
    int otherPath = 0, withLaneLayers = 0;
    const auto started = [&](const RenderSnapshot& snapshot) {
        otherPath += snapshot.starLanes != lanes::laneKernel(path);
        for (const lanes::LaneLayer& layer : snapshot.laneLayers)
            if (layer.passes > 0) {
                ++withLaneLayers;
                break;
            }
    };
    std::vector<Mismatch> mismatches;
    const int compared = compareOnRandomScenes(20261215, 1000, 30, mismatches, false, started);
    EXPECT_EQ(otherPath, 0) << "render starts that did not take the " << lanePathLabel(path) << " path";
    if (path == lanes::LanePath::Scalar)
        EXPECT_EQ(withLaneLayers, 0);
    else
        EXPECT_GT(withLaneLayers, 100)
            << "scenes whose layers went through the " << lanePathLabel(path) << " kernel";
    EXPECT_EQ(compared, 1000 * 30);
    EXPECT_TRUE(mismatches.empty()) << lanePathLabel(path) << ": " << mismatches.size() << " of " << compared
                                    << " samples differ; first: scene " << mismatches.front().scene << " at ("
                                    << mismatches.front().point.x << ", " << mismatches.front().point.y
                                    << ", " << mismatches.front().point.z << "): literal "
                                    << describe(mismatches.front().literal) << ", renderer "
                                    << describe(mismatches.front().real);
}

INSTANTIATE_TEST_SUITE_P(, LiteralComparisonOnLanePath, ::testing::ValuesIn(ALL_LANE_PATHS),
                         [](const ::testing::TestParamInfo<lanes::LanePath>& info) {
                             return lanePathLabel(info.param);
                         });

namespace {

std::string firstMismatch(const std::vector<Mismatch>& mismatches) {
    if (mismatches.empty())
        return "";
    const Mismatch& m = mismatches.front();
    std::ostringstream out;
    out.precision(17);
    out << "scene " << m.scene << " at (" << m.point.x << ", " << m.point.y << ", " << m.point.z
        << "): literal " << describe(m.literal) << ", renderer " << describe(m.real);
    return out.str();
}

} // namespace

// The same with Sky Sphere on: the stars of the sphere, the seam, the poles and beyond them, on each way
// of working out the stars in turn.
TEST_P(LiteralComparisonOnLanePath, TheRendererGivesTheLiteralBitsOnRandomSkySphereScenes) {
    const lanes::LanePath path = GetParam();
    if (!lanes::lanePathAvailable(path))
        GTEST_SKIP() << "this processor (or build) has no " << lanePathLabel(path) << " path";
    const ForcedLanePathVariable forced(path);
    int otherPath = 0;
    const auto started = [&](const RenderSnapshot& snapshot) {
        otherPath += snapshot.sphereLanes != lanes::sphereLaneKernel(path);
    };
    std::vector<Mismatch> mismatches;
    const int compared = compareOnRandomScenes(20261216, 600, 30, mismatches, true, started);
    EXPECT_EQ(otherPath, 0) << "render starts that did not take the " << lanePathLabel(path) << " path";
    EXPECT_EQ(compared, 600 * 30);
    EXPECT_TRUE(mismatches.empty()) << lanePathLabel(path) << ": " << mismatches.size() << " of " << compared
                                    << " samples differ; first: " << firstMismatch(mismatches);
}

// With Sky Sphere on, the texture's two edges are one meridian: u = 0 and u = 1 give the same bits at
// every v, whatever the scene (its masks are constant colours; a mask is sampled where the host asks).
TEST(SkySphereSeam, UZeroAndUOneGiveTheSameBitsOnRandomScenes) {
    Random random(4242);
    int differ = 0;
    for (int s = 0; s < 300; ++s) {
        Scene scene;
        writeRandomScene(scene, random);
        scene.data().setBool(SKY_SPHERE, true);
        scene.begin();
        for (int k = 0; k < 20; ++k) {
            const double v = random.uniform(-0.1, 1.1);
            if (!sameBits(scene.sample(0.0, v), scene.sample(1.0, v)))
                ++differ;
        }
        scene.end();
    }
    EXPECT_EQ(differ, 0);
}

// The comparison is only as good as its scenes: they must reach cores, halos, flares, sunspots and
// masks, not just black sky.
TEST(LiteralComparison, TheRandomScenesLightUp) {
    for (const bool skySphere : {false, true}) {
        Random random(7);
        int lit = 0, total = 0;
        for (int s = 0; s < 60; ++s) {
            Scene scene;
            writeRandomScene(scene, random);
            scene.data().setBool(SKY_SPHERE, skySphere);
            scene.begin();
            for (const host::Vector3& p : skySphere ? interestingSpherePoints(scene.snapshot(), random, 30)
                                                    : interestingPoints(scene.snapshot(), random, 30)) {
                host::SampleRecord record;
                record.p = p;
                const host::Color c = literal::evaluateSample(scene.snapshot(), record);
                ++total;
                if (c.r != 0.0 || c.g != 0.0 || c.b != 0.0)
                    ++lit;
            }
            scene.end();
        }
        EXPECT_GT(lit, total / 4) << (skySphere ? "with" : "without") << " Sky Sphere";
    }
}

// The literal version itself, on values worked out by hand.
TEST(LiteralComparison, TheLiteralVersionKnowsTheProfileByHand) {
    TestLayer layer = defaultLayer();
    layer.glow = 0.5;
    SnapshotWith s({layer});
    bool inCore = true;
    EXPECT_DOUBLE_EQ(literal::calcStarProfile(s.snapshot, {0.05, 0.0, 0.0}, 0.0, 0, inCore), 0.25);
    EXPECT_FALSE(inCore);
    EXPECT_EQ(literal::calcStarProfile(s.snapshot, {0.025, 0.0, 0.0}, 0.0, 0, inCore), 2.0);
    EXPECT_TRUE(inCore);

    TestLayer single = defaultLayer();
    single.showFlares = FLARES_ALWAYS;
    single.flareType = FLARE_SINGLE;
    SnapshotWith t({single});
    EXPECT_DOUBLE_EQ(literal::calcStarProfile(t.snapshot, {0.0, 0.03, 0.0}, 0.0, 0, inCore), 0.55);
    EXPECT_EQ(literal::calcStarProfile(t.snapshot, {0.03, 0.0, 0.0}, 0.0, 0, inCore), 0.0);
}

// Where a star field's mask is black the renderer leaves its stars out when that adds nothing. Over
// brightnesses for which it may (0 to large) and may not (negative, huge enough to overflow, infinite,
// NaN), masks of +0, of -0 and one black in two channels only, and a background with a -0 channel,
// every sample keeps the literal bits, one by one and in blocks.
TEST(LiteralComparison, ABlackMaskKeepsTheLiteralBits) {
    const double brightnesses[] = {1.5, 0.0, -0.0, 1e300, 1e308, -1.0, INF, NaN};
    const host::Color masks[] = {{0.0, 0.0, 0.0}, {-0.0, -0.0, -0.0}, {0.0, 0.5, 0.0}};
    const host::Color backgrounds[] = {{0.01, 0.02, 0.03}, {-0.0, 0.02, 0.0}};
    std::vector<host::Vector3> points;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            for (int k = 0; k < 4; ++k)
                points.push_back(
                    host::Vector3{(x + 0.25 + 0.5 * (k % 2)) / 16.0, (y + 0.25 + 0.5 * (k / 2)) / 8.0, 0.0});
    for (const double brightness : brightnesses) {
        for (const host::Color& maskColor : masks) {
            for (const host::Color& background : backgrounds) {
                Scene scene;
                host::SettingsContainer& data = scene.data();
                data.setReal(LAYER_DENSITY, 3.5);
                data.setReal(LAYER_SCALE, 0.3);
                data.setReal(LAYER_BRIGHTNESS, brightness);
                host::BaseShader* maskNode = nullptr;
                scene.addMask(maskColor, &maskNode).record = false;
                data.setLink(LAYER_MASK, maskNode);
                // A second layer with glow, so that both the star-by-star and the vector paths are met.
                scene.addExtraLayer();
                data.setReal(extraLayerParameterId(LAYER_GLOW, 1), 0.2);
                data.setCustomData(BACKGROUND_GRADIENT, constantGradient(background));
                scene.begin();
                std::vector<host::Color> block(points.size());
                host::SampleBlockRecord record;
                record.points = points.data();
                record.colors = block.data();
                record.count = static_cast<Int32>(points.size());
                scene.shader->sampleBlock(record);
                for (std::size_t i = 0; i < points.size(); ++i) {
                    host::SampleRecord forLiteral;
                    forLiteral.p = points[i];
                    host::SampleRecord forRenderer = forLiteral;
                    const host::Color expected = literal::evaluateSample(scene.snapshot(), forLiteral);
                    const host::Color one = scene.star().evaluateSample(scene.shader, forRenderer);
                    ASSERT_TRUE(sameBits(expected, one) && sameBits(expected, block[i]))
                        << "brightness " << brightness << ", mask " << describe(maskColor) << ", background "
                        << describe(background) << ", sample " << i << ": literal " << describe(expected)
                        << ", one by one " << describe(one) << ", in a block " << describe(block[i]);
                }
                scene.end();
            }
        }
    }
}
