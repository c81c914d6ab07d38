/*
 * Checks the noise generator through its public calls: equal seeds give equal values, odd input
 * still gives values in range, and sampling points in groups gives the same bits as sampling them
 * singly. sunspotNoise builds a generator, gridPoints or a test's own list supplies the points,
 * and sampleAt reads a value with the arguments that do not vary here held constant. initFbm has
 * to come before sampling. After that the tests only read the generator, and one of them shares it
 * between threads.
 */
#include <host/maths/noise.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace {

using host::Noise;
using host::Vector3;

// The sunspot set-up: 10 octaves, lacunarity 2.1, H 0.5, sampled with 8 octaves, absolute value on.
Noise sunspotNoise(host::Int32 seed) {
    Noise noise(seed);
    EXPECT_TRUE(noise.initFbm(10, 2.1, 0.5));
    return noise;
}

// Samples the plane z = 0. Two results can differ only through the generator, the place, the
// octave count and the absolute flag.
double sampleAt(const Noise& noise, double x, double y, double octaves = 8.0, bool absolute = true) {
    return noise.sample(host::NOISE_TYPE_32, true, Vector3{x, y, 0.0}, 0.0, octaves, absolute, 0.25, 0.25, 0);
}

// A grid of points around the origin, negative coordinates included.
std::vector<Vector3> gridPoints() {
    std::vector<Vector3> points;
    // 40 by 40 steps give 1600 points, x from -3.45 to 3.297 and y from -5.2 to 4.901. The offsets
    // move the middle point off the origin, to (0.01, -0.02).
    for (int j = -20; j < 20; ++j)
        for (int i = -20; i < 20; ++i)
            points.push_back({i * 0.173 + 0.01, j * 0.259 - 0.02, 0.0});
    return points;
}

std::vector<double> sampleGrid(const Noise& noise, const std::vector<Vector3>& points) {
    std::vector<double> values;
    values.reserve(points.size());
    for (const Vector3& p : points)
        values.push_back(sampleAt(noise, p.x, p.y));
    return values;
}

TEST(Noise, SameSeedSameValues) {
    const Noise a = sunspotNoise(3579);
    const Noise b = sunspotNoise(3579);
    const auto points = gridPoints();
    EXPECT_EQ(sampleGrid(a, points), sampleGrid(b, points));
}

TEST(Noise, DifferentSeedsDiffer) {
    const auto points = gridPoints();
    const auto reference = sampleGrid(sunspotNoise(3579), points);
    // Whole grids are compared, so one differing point is enough. The seeds include the smallest
    // Int32, whose negation does not fit the type, and 3580, the direct neighbour of the reference
    // seed.
    for (host::Int32 seed : {0, 1, -1, 3580, std::numeric_limits<host::Int32>::min()})
        EXPECT_NE(sampleGrid(sunspotNoise(seed), points), reference) << "seed " << seed;
}

TEST(Noise, ValuesVaryAndStayInRange) {
    const Noise noise = sunspotNoise(45);
    double low = 1.0;
    double high = 0.0;
    double signedLow = 0.0;
    double signedHigh = 0.0;
    for (const Vector3& p : gridPoints()) {
        const double value = sampleAt(noise, p.x * 7.0, p.y * 7.0);
        ASSERT_GE(value, 0.0);
        ASSERT_LE(value, 1.0);
        low = std::min(low, value);
        high = std::max(high, value);
        const double signedValue = sampleAt(noise, p.x * 7.0, p.y * 7.0, 8.0, false);
        ASSERT_GE(signedValue, -1.0);
        ASSERT_LE(signedValue, 1.0);
        // The absolute value belongs to the finished sum: a signed -0.3 must come back as exactly
        // 0.3. Taken octave by octave, it would differ wherever octaves have opposite signs.
        EXPECT_EQ(std::fabs(signedValue), value);
        signedLow = std::min(signedLow, signedValue);
        signedHigh = std::max(signedHigh, signedValue);
    }
    // Not a constant: the noise spreads over a good part of its range.
    EXPECT_LT(low, 0.05);
    EXPECT_GT(high, 0.3);
    EXPECT_LT(signedLow, -0.2);
    EXPECT_GT(signedHigh, 0.2);
}

TEST(Noise, NonFiniteAndHugeCoordinatesGiveValuesInRange) {
    const Noise noise = sunspotNoise(7);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // These strain the split into whole and fractional part: 2147483648.5 is past the largest
    // Int32, 4.5e15 lies just below 2^52, where doubles are 0.5 apart, and -1e-300 has the floor
    // -1, so its fraction 1 - 1e-300 rounds to 1.0.
    const double coordinates[] = {nan, inf, -inf, 1e300, -1e300, 4.5e15, -1e-300, 2147483648.5};
    for (double x : coordinates) {
        for (double y : {0.5, x}) {
            const double value = sampleAt(noise, x, y);
            // NaN fails both comparisons, so a NaN result is reported too.
            EXPECT_TRUE(value >= 0.0 && value <= 1.0) << x << ", " << y << " gave " << value;
        }
    }
}

TEST(Noise, FractionalOctaveCountBlendsTheLastOctave) {
    const Noise noise = sunspotNoise(3579);
    int changed = 0;
    for (const Vector3& p : gridPoints()) {
        const double two = sampleAt(noise, p.x, p.y, 2.0);
        const double three = sampleAt(noise, p.x, p.y, 3.0);
        // The blend must be continuous at whole counts: a billionth of an octave above 2 or below
        // 3 may move the value by 1e-6 at most. An octave switched on at full strength would jump
        // here.
        EXPECT_NEAR(sampleAt(noise, p.x, p.y, 2.0 + 1e-9), two, 1e-6);
        EXPECT_NEAR(sampleAt(noise, p.x, p.y, 3.0 - 1e-9), three, 1e-6);
        if (sampleAt(noise, p.x, p.y, 2.5) != two)
            ++changed;
    }
    EXPECT_GT(changed, 0);
}

TEST(Noise, OctaveCountIsLimitedBySetUp) {
    const Noise noise = sunspotNoise(3579);
    // Counts above the ten octaves given to initFbm act as ten, so 40 and 10 agree exactly; a
    // count of zero or NaN yields 0.
    EXPECT_EQ(sampleAt(noise, 0.3, 0.7, 40.0), sampleAt(noise, 0.3, 0.7, 10.0));
    EXPECT_EQ(sampleAt(noise, 0.3, 0.7, 0.0), 0.0);
    EXPECT_EQ(sampleAt(noise, 0.3, 0.7, std::numeric_limits<double>::quiet_NaN()), 0.0);
}

TEST(Noise, InitFbmRefusesUnusableSettings) {
    Noise noise(1);
    EXPECT_FALSE(noise.initFbm(0, 2.1, 0.5));
    EXPECT_FALSE(noise.initFbm(10, 0.0, 0.5));
    EXPECT_FALSE(noise.initFbm(10, std::numeric_limits<double>::quiet_NaN(), 0.5));
    EXPECT_FALSE(noise.initFbm(10, 2.1, std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(noise.initFbm(1000, 2.1, 0.5));
}

TEST(Noise, ThreadsSeeTheSameValues) {
    const Noise noise = sunspotNoise(3579);
    const auto points = gridPoints();
    const auto expected = sampleGrid(noise, points);
    // All four slots exist before the first thread starts, because each thread holds a reference
    // to its own slot and a growing vector would move them.
    std::vector<std::vector<double>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&noise, &points, &result] {
            for (int round = 0; round < 20; ++round)
                result = sampleGrid(noise, points);
        });
    for (auto& thread : threads)
        thread.join();
    for (const auto& result : results)
        EXPECT_EQ(result, expected);
}

constexpr double KNOWN_A = 0.11127471273826406;
constexpr double KNOWN_B = 0.16255278410106405;

// Renders depend on these values: a change of the algorithm, the permutation generator or the octave
// set-up shows here first.
TEST(Noise, KnownValues) {
    const Noise noise = sunspotNoise(3579);
    EXPECT_DOUBLE_EQ(sampleAt(noise, 0.25, 0.75), KNOWN_A);
    EXPECT_DOUBLE_EQ(sampleAt(noise, -3.5, 12.125), KNOWN_B);
}

// Points sampled together keep each point's bits, whatever the octave count: four sub-samples of a
// pixel in one lattice cell, points across cells, non-finite and huge points.
TEST(Noise, AGroupOfPointsGivesEachItsOwnSamplesBits) {
    const Noise noise = sunspotNoise(9);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::vector<Vector3>> groups = {
        {{0.3001, 0.7001, 0}, {0.3003, 0.7001, 0}, {0.3001, 0.7003, 0}, {0.3003, 0.7003, 0}},
        {{0.999, -0.999, 0}, {1.001, -0.999, 0}, {0.999, -1.001, 0}},
        {{nan, 0.5, 0}, {nan, 0.5, 0}},
        {{inf, 2.0, 0}, {inf, 2.0, 0}, {-inf, -inf, 0}, {1.5, 1.5, 0}},
        {{1e300, -1e300, 0}, {1e300, -1e300, 0}, {-4e15, 7e15, 0}},
        {{-0.0, 0.0, 0}},
    };
    // The counts are within the set-up, fractional, zero, negative, NaN and beyond the ten
    // octaves; group and single calls must apply the same limits to each.
    for (const double octaves : {8.0, 2.5, 0.0, -1.0, nan, 99.0})
        for (const bool absolute : {true, false})
            for (std::size_t g = 0; g < groups.size(); ++g) {
                const std::vector<Vector3>& p = groups[g];
                double out[Noise::GROUP];
                noise.sampleGroup(p.data(), static_cast<int>(p.size()), octaves, absolute, out);
                for (std::size_t s = 0; s < p.size(); ++s) {
                    const double one = sampleAt(noise, p[s].x, p[s].y, octaves, absolute);
                    // memcmp tells -0.0 from 0.0 and accepts equal NaN bits; == would judge both
                    // the other way round.
                    EXPECT_EQ(std::memcmp(&one, &out[s], sizeof one), 0)
                        << "group " << g << ", point " << s << ", octaves " << octaves << ", absolute "
                        << absolute;
                }
            }
}

// The same for octaves of three dimensions: points in one lattice cell, across its faces and corners,
// points that are not finite or too large for an integer, and more points than a group, each against
// its own octave call.
TEST(Noise, AGroupOfPointsInSpaceGivesEachItsOwnOctavesBits) {
    const Noise noise = sunspotNoise(9);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::vector<Vector3>> groups = {
        {{0.3001, 0.7001, -0.2}, {0.3003, 0.7001, -0.2}, {0.3001, 0.7003, -0.2001}, {0.3003, 0.7003, -0.2}},
        {{0.999, -0.999, 2.5}, {0.999, -0.999, 3.001}, {0.999, -1.001, 2.5}},
        {{-0.5, 0.5, 0.999}, {-0.5, 0.5, 1.0}},
        {{nan, 0.5, 0.5}, {0.5, nan, 0.5}, {0.5, 0.5, nan}},
        {{0.5, 0.5, inf}, {0.5, 0.5, inf}, {-inf, -inf, 0}, {1.5, 1.5, 1.5}},
        {{1e300, -1e300, 1e300}, {1e300, -1e300, 1e300}, {-4e15, 7e15, 3e15}},
        {{-0.0, 0.0, -0.0}},
        {{0.1, 0.1, 0.1},
         {0.2, 0.1, 0.1},
         {0.3, 0.1, 0.1},
         {0.4, 0.1, 0.1},
         {0.5, 0.1, 0.1},
         {1.5, 0.1, 0.1}},
    };
    // Octave 45 lies beyond the ten set up by sunspotNoise; both calls must still agree there.
    for (const int index : {0, 3, 45})
        for (std::size_t g = 0; g < groups.size(); ++g) {
            const std::vector<Vector3>& p = groups[g];
            // Room for eight points at most, plus one place in out for the guard value; the
            // longest list has six.
            double x[8], y[8], z[8], out[9];
            for (std::size_t s = 0; s < p.size(); ++s) {
                x[s] = p[s].x;
                y[s] = p[s].y;
                z[s] = p[s].z;
            }
            // A guard behind the last result: octaveGroup may write only as many values as it was
            // given points, so -7 must survive the call.
            out[p.size()] = -7.0;
            noise.octaveGroup(index, x, y, z, static_cast<int>(p.size()), out);
            for (std::size_t s = 0; s < p.size(); ++s) {
                const double one = noise.octave(index, p[s].x, p[s].y, p[s].z);
                EXPECT_EQ(std::memcmp(&one, &out[s], sizeof one), 0)
                    << "group " << g << ", point " << s << ", octave " << index;
            }
            EXPECT_EQ(out[p.size()], -7.0) << "group " << g;
        }
}

TEST(Noise, CreateAndDestroy) {
    Noise* noise = Noise::create(5);
    ASSERT_NE(noise, nullptr);
    // destroy clears the caller's pointer as well, so no dangling one is left behind.
    Noise::destroy(noise);
    EXPECT_EQ(noise, nullptr);

    host::testing::failNoiseCreate(true);
    // EXPECT carries on after a failure, so the line that turns the forced failure off again is
    // still reached.
    EXPECT_EQ(Noise::create(5), nullptr);
    host::testing::failNoiseCreate(false);
}

} // namespace
