/*
 * Feeds random layers and points to the renderer's star functions and to their namesakes in
 * nightdust::literal, then compares the results bit by bit. The fixture draws a layer with its
 * gradient and noise, SnapshotWith wraps it for rendering, and a helper places points where the
 * arithmetic changes course. Mismatches are gathered as text, so a failing run reports their
 * number and shows the first. Each test draws from a single Random with a fixed seed, so adding,
 * dropping or reordering a draw changes the cases that follow.
 */
#include "literal_sample.h"
#include "random_values.h"
#include "render/layers/layer_reading.h"
#include "render/single_stars/single_star.h"
#include "render/star_field/pass_sampling.h"
#include "render/star_light/star_profile.h"
#include "render_test_support.h"

#include <host/maths/noise.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

using namespace nightdust;
using namespace nightdust::testsupport;

// The star generators against the literal ones, bit for bit, on random layers and at the places where
// the renderer's shortcuts draw their lines: the core's edge, along the flare streaks up to where they
// fade, the borders of the 3 × 3 cells, and far away.

namespace {

constexpr double QUARTER_TURN = 1.5707963267948966;
constexpr double EIGHTH_TURN = 0.7853981633974483;

// The scales serve as divisors, so this floor keeps them off 0 and off negative values. A NaN
// fails the comparison and passes through unchanged.
double atLeastMinScale(double value) {
    return value < 0.01 ? 0.01 : value;
}

// A layer record as render start would read it from random settings.
TestLayer randomLayer(Random& random, const host::Gradient* gradient) {
    TestLayer L;
    L.use = true;
    const Int32 modes[] = {MODE_STAR_FIELD, MODE_SINGLE_STAR};
    L.mode = random.pick(modes);
    L.density = randomDensity(random);
    L.scale = atLeastMinScale(random.real(0.01, 4.0, {0.5, 3.2, 3.3, 3.6, 4.0, 0.01}));
    L.rotate = random.real(0.0, 7.0, {0.0});
    const Int32 showFlares[] = {FLARES_SIZE_DEPENDENT, FLARES_ALWAYS, FLARES_ALWAYS, FLARES_NEVER, 5};
    L.showFlares = random.pick(showFlares);
    // Without glow, the light outside the core comes from the flares alone. The values -0.0 and
    // 1e-200 are not plain zeros, yet their squares come out as +0, the latter by underflow.
    L.glow = random.chance(0.5) ? 0.0 : random.real(0.0, 1.0, {-0.0, 0.3, 1e-200});
    const Int32 colorModes[] = {COLOR_MODE_RANDOM, COLOR_MODE_SIZE_DEPENDENT, 4};
    L.colorMode = random.pick(colorModes);
    L.starSize = random.real(0.0, 6.0, {0.5, 0.8, 1.0, 0.0, 1e-310});
    L.noSizeVariation = random.chance(0.2);
    L.starX = random.real(-0.5, 0.5, {0.0});
    L.starY = random.real(-0.5, 0.5, {0.0});
    L.brightness = random.real(0.0, 3.0, {1.0, 0.0, -1.0, INF, NaN});
    L.color = random.color(1.5);
    L.seed = random.real(0.0, 100.0, {0.0, 25.87});
    L.sunspotsScale = atLeastMinScale(random.real(0.01, 3.0, {1.0}));
    L.sunspotsExtent = random.real(0.0, 1.0, {0.0, 0.4});
    L.sunspotsSeed = random.integer(-1000, 1000);
    L.flareRotation = random.real(0.0, 7.0, {0.0});
    const Int32 flareTypes[] = {FLARE_TWO_CROSSES, FLARE_ONE_CROSS, FLARE_SINGLE, -1};
    L.flareType = random.pick(flareTypes);
    // Stored as complements: a width or length of 0.0 becomes 1.0, which turns the flares off, and
    // a length of 1.0 becomes 0.0, which gives streaks that do not fade with distance.
    L.flareWidthComplement = 1.0 - random.real(0.0, 1.0, {0.75, 0.0, 1.0, 0.99});
    L.flareLengthComplement = 1.0 - random.real(0.0, 1.0, {0.25, 0.0, 1.0, 0.999});
    L.hueShift = random.chance(0.4) ? 0.0 : random.real(0.0, 1.0, {0.5, 1.0});
    L.noiseOffset = noiseOffsetForSeed(L.sunspotsSeed);
    L.gradient = gradient;
    return L;
}

// An offset from a star's centre where something changes: along one of the flare streaks (with a
// hair's breadth off it), around the core's edge, around where the streaks fade, or anywhere near.
host::Vector3 telltaleOffset(Random& random, const LayerSettings& L, double size) {
    const double roll = random.uniform(0.0, 1.0);
    const double l = L.flareLengthComplement;
    double distance;
    // The bands follow the profile's limits, in units of the star. Its core ends where 0.05 / d =
    // 2, at d = 0.025, and a streak reaches 0 where 20 l d = 1, at d = 0.05 / l: about 0.0667 for
    // l = 0.75. With l = 0 there is no such place, hence the guard.
    if (roll < 0.3)
        distance = random.uniform(0.0, 0.08);
    else if (roll < 0.5)
        distance = 0.025 * random.uniform(0.99, 1.01);
    else if (roll < 0.75 && l > 0.0)
        distance = (0.05 / l) * random.uniform(0.97, 1.03);
    else
        distance = random.uniform(0.0, 1.6);
    // The first two axes carry the first cross, the other two the second, which is turned by an
    // eighth. The half turn added below reaches the opposite arm.
    const double axes[] = {0.0, QUARTER_TURN, EIGHTH_TURN, 3 * EIGHTH_TURN};
    const double angle = random.chance(0.8) ? L.flareRotation + random.pick(axes) +
                                                  (random.chance(0.5) ? 2 * QUARTER_TURN : 0.0)
                                            : random.uniform(0.0, 6.3);
    // A small step sideways lands on the streak's sloping flank: at distance 0.05 with h = 1, a
    // step of 2e-4 leaves 1 - 0.05 * 2e-4 * 10000 = 0.9 of its strength before the fade.
    const double across = random.chance(0.5) ? 0.0 : random.uniform(-2e-4, 2e-4);
    return host::Vector3{size * (distance * std::cos(angle) - across * std::sin(angle)),
                         size * (distance * std::sin(angle) + across * std::cos(angle)), 0.0};
}

// Repeats the literal star field's hash with the same operations in the same order. It places the
// star at column + D and row + frac(10 D), so if the two formulas part, the test's points no
// longer fall near stars.
double cellHash(double column, double row, double seed) {
    const auto frac = [](double x) { return x - std::floor(x); };
    const double a = frac(column * 123.34);
    const double b = frac(row * 456.21);
    const double s = (a + seed) * a + (b + seed) * b;
    return frac((((s + seed) * s) + (b + seed) * b) * s);
}

// Compares bytes instead of using ==, so a NaN matches an identical NaN, and 0.0 does not match
// -0.0.
bool sameBits(host::Color a, host::Color b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string describe(const char* what, int layer, host::Vector3 p, host::Color expected, host::Color actual) {
    std::ostringstream out;
    out.precision(17);
    out << what << " layer " << layer << " at (" << p.x << ", " << p.y << ", " << p.z << "): literal ("
        << expected.r << ", " << expected.g << ", " << expected.b << "), renderer (" << actual.r << ", "
        << actual.g << ", " << actual.b << ")";
    return out.str();
}

// Random layers, each with its own gradient and noise, and the literal and real generators compared on
// each. The gradients and noise generators live as long as the fixture.
class LiteralGenerators : public ::testing::Test {
protected:
    // The layer holds plain pointers to its gradient and noise, while the fixture's vectors keep
    // both for cleanup. The gradient is drawn even when the layer then goes without one, as about
    // 1 in 20 does.
    TestLayer makeLayer(Random& random, double wildness) {
        random.setWildness(wildness);
        gradients.push_back(std::make_unique<host::Gradient>(randomGradient(random)));
        TestLayer L = randomLayer(random, random.chance(0.95) ? gradients.back().get() : nullptr);
        L.noise = host::Noise::create(L.sunspotsSeed);
        L.noise->initFbm(10, 2.1, 0.5);
        noises.push_back(L.noise);
        return L;
    }
    void TearDown() override {
        for (host::Noise*& noise : noises)
            host::Noise::destroy(noise);
    }

    // Each gradient has its own allocation, so pointers already handed to layers stay good when
    // the vector grows.
    std::vector<std::unique_ptr<host::Gradient>> gradients;
    std::vector<host::Noise*> noises;
};

} // namespace

TEST_F(LiteralGenerators, StarFieldPassesGiveTheLiteralBits) {
    Random random(811);
    const double wildness[] = {0.0, 0.0, 0.03, 0.15};
    int compared = 0, lit = 0;
    std::vector<std::string> mismatches;
    for (int n = 0; n < 3000; ++n) {
        SnapshotWith s({makeLayer(random, random.pick(wildness))});
        const LayerSettings& L = s.snapshot.settings[0];
        for (int k = 0; k < 30; ++k) {
            // A point near the star of a cell (its own or a neighbour's), seen from any of the nine
            // cells around it: often one that render start stored, now and then a far one.
            const CellBlock* blocks = s.snapshot.cells.blocksOf(0);
            const CellBlock block = blocks ? blocks[0] : CellBlock{};
            // More than 2 columns and rows are needed because the border cells are left out: of 3
            // columns, the range 1 to columns - 2 holds just the middle one.
            const bool stored = block.columns > 2 && block.rows > 2 && random.chance(0.5);
            const auto anyCell = [&random] {
                return random.chance(0.1) ? std::floor(random.uniform(-1e7, 1e7)) : random.integer(-60, 60);
            };
            const double column =
                stored ? block.firstColumn + random.integer(1, block.columns - 2) : anyCell();
            const double row = stored ? block.firstRow + random.integer(1, block.rows - 2) : anyCell();
            const double D = cellHash(column, row, L.seed);
            const host::Vector3 o = telltaleOffset(random, L, 1.0);
            // Undoes the generator's offset, (fx - j) - (D - 0.5). With column 4, D = 0.9 and o.x
            // = 0.3 the point is x = 5.2, in cell 5, from where the star is found in neighbour j =
            // -1, again at offset 0.3.
            const host::Vector3 point{column + D + o.x, row + (D * 10 - std::floor(D * 10)) + o.y,
                                      random.uniform(-1.0, 1.0)};
            const bool lastPass = random.chance(0.4);
            const host::Color expected = literal::calcStarField(s.snapshot, point, 0, lastPass);
            const host::Color actual = calcStarField(s.snapshot, point, 0, lastPass);
            ++compared;
            if (expected.r != 0.0 || expected.g != 0.0 || expected.b != 0.0)
                ++lit;
            if (!sameBits(expected, actual))
                mismatches.push_back(describe("star field", n, point, expected, actual));
        }
    }
    // The streamed text is evaluated just when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " of " << compared
                                    << " differ; first: " << mismatches.front();
    // Keeps the test meaningful: if nearly all points were dark, both sides would agree on black
    // and prove little.
    EXPECT_GT(lit, compared / 3);
}

TEST_F(LiteralGenerators, StarProfilesGiveTheLiteralBits) {
    Random random(1213);
    const double wildness[] = {0.0, 0.0, 0.03, 0.15};
    const double flareWeights[] = {0.0, 0.5, 1.0, 0.25, INF, NaN, -1.0};
    std::vector<std::string> mismatches;
    int compared = 0;
    for (int n = 0; n < 2000; ++n) {
        SnapshotWith s({makeLayer(random, random.pick(wildness))});
        const LayerSettings& L = s.snapshot.settings[0];
        for (int k = 0; k < 30; ++k) {
            host::Vector3 offset = telltaleOffset(random, L, 1.0);
            if (random.chance(0.2))
                offset.z = random.uniform(-0.03, 0.03);
            const double flareWeight =
                random.chance(0.5) ? random.uniform(0.0, 1.0) : random.pick(flareWeights);
            // The flags start out different, so a renderer that left its flag unwritten would be
            // caught outside the core.
            bool literalCore = false, realCore = true;
            const double expected = literal::calcStarProfile(s.snapshot, offset, flareWeight, 0, literalCore);
            const double actual = calcStarProfile(s.snapshot, offset, flareWeight, 0, realCore);
            ++compared;
            if (!sameBits(expected, actual) || literalCore != realCore)
                mismatches.push_back(describe("profile", n, offset, {expected, 0, 0}, {actual, 0, 0}));
        }
    }
    EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " of " << compared
                                    << " differ; first: " << mismatches.front();
}

TEST_F(LiteralGenerators, SingleStarsGiveTheLiteralBits) {
    Random random(1415);
    const double wildness[] = {0.0, 0.0, 0.03, 0.15};
    const double aspects[] = {1.0, 2.0, 0.5, 0.0};
    std::vector<std::string> mismatches;
    int compared = 0;
    for (int n = 0; n < 2000; ++n) {
        TestLayer layer = makeLayer(random, random.pick(wildness));
        // Set after the draw, because the profile applies sunspots in this mode alone.
        layer.mode = MODE_SINGLE_STAR;
        const double aspect = random.pick(aspects);
        SnapshotWith s({layer}, aspect);
        const LayerSettings& L = s.snapshot.settings[0];
        for (int k = 0; k < 30; ++k) {
            // The generator divides by the star size, so scaling by it here keeps the limits in
            // place: with size 0.5, a distance of 0.025 becomes 0.0125 and is doubled again.
            const host::Vector3 o = telltaleOffset(random, L, std::fabs(L.starSize));
            // The point ((u - 0.5) aspect, -(v - 0.5), w) whose offset from the centre is o.
            const host::Vector3 point{L.starX * aspect + o.x, -(L.starY + o.y),
                                      random.chance(0.8) ? 0.0 : random.uniform(-0.05, 0.05)};
            bool literalCore = false, realCore = true;
            const host::Color expected = literal::calcSingleStar(s.snapshot, point, 0, literalCore);
            const host::Color actual = calcSingleStar(s.snapshot, point, 0, realCore);
            ++compared;
            if (!sameBits(expected, actual) || literalCore != realCore)
                mismatches.push_back(describe("single star", n, point, expected, actual));
        }
    }
    EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " of " << compared
                                    << " differ; first: " << mismatches.front();
}
