#include <host/masks/builtin_shaders.h>
#include <host/masks/noise_mask.h>

#include <gtest/gtest.h>
#include <support/test_names.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using host::Color;
using host::NoiseMaskPattern;
using host::NoiseMaskSettings;
namespace noisemask = host::noisemask;

// A generator set up as the noise shader sets it up.
std::unique_ptr<host::Noise> generator(host::Int32 seed, const NoiseMaskPattern& pattern) {
    auto noise = std::make_unique<host::Noise>(seed);
    EXPECT_TRUE(noise->initFbm(pattern.octaves(), noisemask::LACUNARITY, 0.5));
    return noise;
}

struct Shares {
    double above = 0.0; // share of values above 0.9
    double below = 0.0; // share below 0.1
    double mean = 0.0;
    double lowest = 1.0;
    double highest = 0.0;
};

// The values over a 96 x 96 grid of the unit square.
Shares shares(host::Int32 seed, const NoiseMaskSettings& settings) {
    const NoiseMaskPattern pattern(settings);
    const auto noise = generator(seed, pattern);
    Shares s;
    const int n = 96;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const double value = pattern.value(*noise, (i + 0.5) / n, (j + 0.5) / n);
            s.above += value > 0.9;
            s.below += value < 0.1;
            s.mean += value;
            s.lowest = std::min(s.lowest, value);
            s.highest = std::max(s.highest, value);
        }
    s.above /= n * n;
    s.below /= n * n;
    s.mean /= n * n;
    return s;
}

const char* typeName(host::Int32 type) {
    return type == noisemask::TYPE_FBM ? "fbm" : type == noisemask::TYPE_TURBULENCE ? "turbulence" : "ridged";
}

// What each type's values look like, at contrast 1 and at contrast 3, over a table of seeds.
struct Distribution {
    host::Int32 type;
    double maxMean, minMean;     // contrast 1
    double maxEnds;              // contrast 1: share above 0.9 plus share below 0.1 at most
    double minAbove3, minBelow3; // contrast 3: each share at least
};

void PrintTo(const Distribution& d, std::ostream* os) {
    *os << typeName(d.type) << ": mean " << d.minMean << " to " << d.maxMean << ", ends at most " << d.maxEnds
        << "; at contrast 3 at least " << d.minAbove3 << " above and " << d.minBelow3 << " below";
}

class NoiseMaskDistribution : public ::testing::TestWithParam<Distribution> {};

TEST_P(NoiseMaskDistribution, RangeAndContrastAcrossSeeds) {
    const Distribution& expected = GetParam();
    for (const host::Int32 seed : {0, 7, 42, 1234, -5, 2147483647}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        NoiseMaskSettings settings;
        settings.type = expected.type;
        const Shares plain = shares(seed, settings);
        settings.contrast = 3.0;
        const Shares contrasted = shares(seed, settings);
        for (const Shares& s : {plain, contrasted}) {
            EXPECT_GE(s.lowest, 0.0);
            EXPECT_LE(s.highest, 1.0);
        }
        EXPECT_GE(plain.mean, expected.minMean);
        EXPECT_LE(plain.mean, expected.maxMean);
        EXPECT_LE(plain.above + plain.below, expected.maxEnds);
        EXPECT_GE(contrasted.above, expected.minAbove3);
        EXPECT_GE(contrasted.below, expected.minBelow3);
        // Contrast only spreads: the ends gain, never lose.
        EXPECT_GE(contrasted.above, plain.above);
        EXPECT_GE(contrasted.below, plain.below);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Types, NoiseMaskDistribution,
    ::testing::Values(
        // fbm and turbulence: a grey around 0.5 that contrast 3 pushes well into both ends.
        Distribution{noisemask::TYPE_FBM, 0.6, 0.4, 0.02, 0.08, 0.08},
        Distribution{noisemask::TYPE_TURBULENCE, 0.6, 0.4, 0.02, 0.08, 0.08},
        // ridged: mostly dark, bright only along thin lines.
        Distribution{noisemask::TYPE_RIDGED, 0.3, 0.1, 0.6, 0.005, 0.6}),
    [](const ::testing::TestParamInfo<Distribution>& info) {
        return std::string(typeName(info.param.type));
    });

TEST(NoiseMask, TypesDrawDifferentPatternsOfTheSameNoise) {
    std::vector<std::vector<double>> values;
    for (const host::Int32 type : {noisemask::TYPE_FBM, noisemask::TYPE_TURBULENCE, noisemask::TYPE_RIDGED}) {
        NoiseMaskSettings settings;
        settings.type = type;
        const NoiseMaskPattern pattern(settings);
        const auto noise = generator(3, pattern);
        const auto again = generator(3, pattern);
        std::vector<double> row;
        for (int i = 0; i < 50; ++i) {
            row.push_back(pattern.value(*noise, i * 0.021, i * 0.013));
            EXPECT_EQ(row.back(), pattern.value(*again, i * 0.021, i * 0.013));
        }
        values.push_back(row);
    }
    EXPECT_NE(values[0], values[1]);
    EXPECT_NE(values[1], values[2]);
    EXPECT_NE(values[0], values[2]);
}

TEST(NoiseMask, OwnSumMatchesTheOriginalWithTheOriginalFactors) {
    // A gain one ulp off takes the sum that handles every type; with the original factors it must agree
    // with the generator's own fractal sum up to rounding.
    NoiseMaskSettings original;
    NoiseMaskSettings own;
    own.gain = std::nextafter(noisemask::GAIN, 1.0);
    for (const host::Int32 octaves : {1, 3, 6, 32}) {
        original.octaves = own.octaves = octaves;
        const NoiseMaskPattern a(original), b(own);
        const auto noise = generator(11, a);
        for (int i = 0; i < 40; ++i) {
            const double u = -1.3 + i * 0.071, v = 0.4 - i * 0.033;
            EXPECT_NEAR(a.value(*noise, u, v), b.value(*noise, u, v), 1e-12) << octaves << " octaves";
        }
    }
}

TEST(NoiseMask, LacunarityAndGainChangeTheDetail) {
    NoiseMaskSettings settings;
    const NoiseMaskPattern plain(settings);
    settings.gain = 0.0; // only the first octave counts
    const NoiseMaskPattern single(settings);
    settings.octaves = 1;
    const NoiseMaskPattern oneOctave(settings);
    settings = {};
    settings.lacunarity = 3.0;
    const NoiseMaskPattern coarser(settings);
    const auto noise = generator(5, plain);
    bool lacunarityMatters = false;
    for (int i = 0; i < 30; ++i) {
        const double u = i * 0.037, v = 1.0 - i * 0.029;
        EXPECT_EQ(single.value(*noise, u, v), oneOctave.value(*noise, u, v));
        lacunarityMatters = lacunarityMatters || coarser.value(*noise, u, v) != plain.value(*noise, u, v);
    }
    EXPECT_TRUE(lacunarityMatters);
}

// Contrast around 0.5, then levels; every expected value is exact.
struct Shaping {
    double contrast, low, high, input, expected;
};

std::string describe(const Shaping& c) {
    std::ostringstream text;
    text << "contrast " << c.contrast << " levels " << c.low << " " << c.high << ": " << c.input << " to "
         << c.expected;
    return text.str();
}
void PrintTo(const Shaping& c, std::ostream* os) {
    *os << describe(c);
}

class NoiseMaskShaping : public ::testing::TestWithParam<Shaping> {};

TEST_P(NoiseMaskShaping, EdgesAreExact) {
    const Shaping& c = GetParam();
    NoiseMaskSettings settings;
    settings.contrast = c.contrast;
    settings.low = c.low;
    settings.high = c.high;
    EXPECT_EQ(NoiseMaskPattern(settings).shape(c.input), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoiseMaskShaping,
                         ::testing::Values(
                             // levels alone: 0 at and below low, 1 at and above high, linear between
                             Shaping{1.0, 0.25, 0.75, 0.25, 0.0}, Shaping{1.0, 0.25, 0.75, 0.75, 1.0},
                             Shaping{1.0, 0.25, 0.75, 0.5, 0.5}, Shaping{1.0, 0.25, 0.75, 0.375, 0.25},
                             Shaping{1.0, 0.25, 0.75, 0.1, 0.0}, Shaping{1.0, 0.25, 0.75, 0.9, 1.0},
                             Shaping{1.0, 0.25, 0.75, 0.0, 0.0}, Shaping{1.0, 0.25, 0.75, 1.0, 1.0},
                             // equal levels: a step, low itself already bright
                             Shaping{1.0, 0.5, 0.5, 0.4999999, 0.0}, Shaping{1.0, 0.5, 0.5, 0.5, 1.0},
                             // contrast spreads around 0.5 before the levels; beyond [0, 1] it is cut
                             Shaping{3.0, 0.0, 1.0, 0.5, 0.5}, Shaping{3.0, 0.0, 1.0, 0.625, 0.875},
                             Shaping{3.0, 0.0, 1.0, 0.75, 1.0}, Shaping{3.0, 0.0, 1.0, 0.25, 0.0},
                             Shaping{2.0, 0.5, 1.0, 0.75, 1.0}, Shaping{2.0, 0.5, 1.0, 0.625, 0.5},
                             Shaping{0.0, 0.0, 1.0, 0.9, 0.5}, Shaping{-1.0, 0.0, 1.0, 0.75, 0.25},
                             // the defaults leave a value alone, tiny ones included
                             Shaping{1.0, 0.0, 1.0, 1e-300, 1e-300},
                             Shaping{1.0, 0.0, 1.0, 0.9999999999999999, 0.9999999999999999}),
                         [](const ::testing::TestParamInfo<Shaping>& info) {
                             return testsupport::testName(info.index, describe(info.param));
                         });

// A plain pattern and one stretched by (su, sv) and turned by `rotate`: what the plain one has at p, the
// other has at rotate(su · p.x, sv · p.y).
struct Transform {
    double stretchU, stretchV, rotate;
};

std::string describe(const Transform& t) {
    std::ostringstream text;
    text << "stretch " << t.stretchU << " " << t.stretchV << " rotate " << t.rotate;
    return text.str();
}
void PrintTo(const Transform& t, std::ostream* os) {
    *os << describe(t);
}

class NoiseMaskTransform : public ::testing::TestWithParam<Transform> {};

TEST_P(NoiseMaskTransform, MovesFeaturesWhereExpected) {
    const Transform& t = GetParam();
    NoiseMaskSettings settings;
    settings.type = noisemask::TYPE_RIDGED;
    const NoiseMaskPattern plain(settings);
    settings.stretchU = t.stretchU;
    settings.stretchV = t.stretchV;
    settings.rotate = t.rotate;
    const NoiseMaskPattern moved(settings);
    const auto noise = generator(21, plain);
    const double c = std::cos(t.rotate), s = std::sin(t.rotate);
    const auto place = [&](double x, double y) {
        const double px = t.stretchU * x, py = t.stretchV * y;
        return std::pair{c * px - s * py, s * px + c * py};
    };

    // The brightest point of the plain pattern on a fine grid: the feature to follow.
    double bestX = 0.0, bestY = 0.0, best = -1.0;
    for (int j = 0; j < 200; ++j)
        for (int i = 0; i < 200; ++i) {
            const double x = 0.2 + i * 0.002, y = 0.3 + j * 0.002;
            const double value = plain.value(*noise, x, y);
            if (value > best)
                best = value, bestX = x, bestY = y;
        }
    const auto [u, v] = place(bestX, bestY);
    EXPECT_NEAR(moved.value(*noise, u, v), best, 1e-9);
    // Away from it, along each axis of the plain pattern, the moved one dims as the plain one does.
    for (const double step : {0.01, -0.02, 0.05}) {
        const auto [u1, v1] = place(bestX + step, bestY);
        EXPECT_NEAR(moved.value(*noise, u1, v1), plain.value(*noise, bestX + step, bestY), 1e-9);
        const auto [u2, v2] = place(bestX, bestY + step);
        EXPECT_NEAR(moved.value(*noise, u2, v2), plain.value(*noise, bestX, bestY + step), 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NoiseMaskTransform,
                         ::testing::Values(Transform{2.0, 1.0, 0.0}, Transform{1.0, 0.25, 0.0},
                                           Transform{1.0, 1.0, 0.7}, Transform{4.0, 0.5, -0.4},
                                           Transform{3.0, 1.0, 3.141592653589793 / 2}),
                         [](const ::testing::TestParamInfo<Transform>& info) {
                             return testsupport::testName(info.index, describe(info.param));
                         });

TEST(NoiseMask, StretchAloneIsExact) {
    NoiseMaskSettings settings;
    const NoiseMaskPattern plain(settings);
    settings.stretchU = 4.0;
    const NoiseMaskPattern stretched(settings);
    const auto noise = generator(8, plain);
    for (int i = 0; i < 20; ++i) {
        const double x = i * 0.043, y = 0.5 - i * 0.017;
        EXPECT_EQ(stretched.value(*noise, 4.0 * x, y), plain.value(*noise, x, y));
    }
}

// ---- through the shader

class NoiseShaderKeys : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host::registerBuiltinShaders()); }

    static Color sample(host::BaseShader& shader, double u, double v) {
        host::SampleRecord record;
        record.p = {u, v, 0.0};
        return shader.sample(record);
    }
};

TEST_F(NoiseShaderKeys, ReadsEveryKey) {
    auto shader = host::allocShader(host::shadertype::NOISE);
    ASSERT_NE(shader, nullptr);
    host::SettingsContainer& data = shader->data();
    data.setInt32(host::noiseshader::SEED, 4);
    data.setReal(host::noiseshader::SCALE, 3.0);
    data.setInt32(host::noiseshader::OCTAVES, 5);
    data.setInt32(host::noiseshader::TYPE, noisemask::TYPE_TURBULENCE);
    data.setReal(host::noiseshader::CONTRAST, 1.5);
    data.setReal(host::noiseshader::LEVELS, 0.1);
    data.setReal(host::noiseshader::LEVELS + 1, 0.8);
    data.setReal(host::noiseshader::STRETCH, 2.0);
    data.setReal(host::noiseshader::STRETCH + 1, 0.5);
    data.setReal(host::noiseshader::ROTATE, 0.3);
    data.setReal(host::noiseshader::LACUNARITY, 1.9);
    data.setReal(host::noiseshader::GAIN, 0.6);
    ASSERT_EQ(shader->initRender({}), 0);

    NoiseMaskSettings settings;
    settings.scale = 3.0;
    settings.octaves = 5;
    settings.type = noisemask::TYPE_TURBULENCE;
    settings.contrast = 1.5;
    settings.low = 0.1;
    settings.high = 0.8;
    settings.stretchU = 2.0;
    settings.stretchV = 0.5;
    settings.rotate = 0.3;
    settings.lacunarity = 1.9;
    settings.gain = 0.6;
    const NoiseMaskPattern pattern(settings);
    const auto noise = generator(4, pattern);
    for (int i = 0; i < 30; ++i) {
        const double u = i * 0.033, v = 0.9 - i * 0.027;
        const double value = pattern.value(*noise, u, v);
        EXPECT_EQ(sample(*shader, u, v), (Color{value, value, value}));
    }
    shader->freeRender();
}

// Neighbouring points in one call share the noise's lattice lookups; each point keeps its own bits, on
// the texture and in sky space: the sub-samples of pixels within one lattice cell and across cell edges,
// huge and non-finite points, and a block whose last group is short.
TEST_F(NoiseShaderKeys, ABlockGivesEachPointItsOwnSamplesBits) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<host::Vector3> points;
    for (const double pixel : {1.0 / 4096, 1.0 / 37})
        for (int k = 0; k < 24; ++k)
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i)
                    points.push_back(
                        {0.3 + (k + 0.25 + 0.5 * i) * pixel, 0.6 - (k % 5 + 0.25 + 0.5 * j) * pixel});
    for (const host::Vector3 odd :
         {host::Vector3{nan, 0.5, 0}, host::Vector3{0.5, inf, 0}, host::Vector3{-inf, -inf, 0},
          host::Vector3{1e300, -1e300, 0}, host::Vector3{3e15, 0.25, 0}, host::Vector3{-0.0, 0.0, 0}})
        points.insert(points.end(), {odd, odd, host::Vector3{0.5, 0.5, 0}});
    const struct {
        const char* name;
        void (*set)(host::SettingsContainer&);
    } cases[] = {
        {"defaults", [](host::SettingsContainer&) {}},
        {"turned, stretched and shaped, fractional octaves",
         [](host::SettingsContainer& d) {
             d.setReal(host::noiseshader::ROTATE, 0.7);
             d.setReal(host::noiseshader::STRETCH, 3.0);
             d.setReal(host::noiseshader::CONTRAST, 2.0);
             d.setReal(host::noiseshader::LEVELS, 0.2);
             d.setInt32(host::noiseshader::OCTAVES, 9);
             d.setReal(host::noiseshader::SCALE, 40.0);
         }},
        {"ridged",
         [](host::SettingsContainer& d) { d.setInt32(host::noiseshader::TYPE, noisemask::TYPE_RIDGED); }},
        {"turbulent and warped",
         [](host::SettingsContainer& d) {
             d.setInt32(host::noiseshader::TYPE, noisemask::TYPE_TURBULENCE);
             d.setReal(host::noiseshader::WARP, 0.5);
         }},
        {"warped", [](host::SettingsContainer& d) { d.setReal(host::noiseshader::WARP, 0.8); }},
    };
    for (const auto& c : cases) {
        auto shader = host::allocShader(host::shadertype::NOISE);
        ASSERT_NE(shader, nullptr);
        shader->data().setInt32(host::noiseshader::SEED, 17);
        c.set(shader->data());
        ASSERT_EQ(shader->initRender({}), 0);
        std::vector<Color> colors(points.size(), Color{-1.0, -1.0, -1.0});
        host::SampleBlockRecord block;
        block.points = points.data();
        block.colors = colors.data();
        block.count = static_cast<host::Int32>(points.size()) - 1; // the last group is short
        shader->sampleBlock(block);
        ASSERT_TRUE(block.evaluated);
        for (host::Int32 i = 0; i < block.count; ++i) {
            const Color one = sample(*shader, points[i].x, points[i].y);
            ASSERT_EQ(std::memcmp(&one, &colors[i], sizeof one), 0) << c.name << ", point " << i;
        }
        EXPECT_EQ(colors.back(), (Color{-1.0, -1.0, -1.0})) << c.name;

        // In sky space: the volume positions are the sample points' directions on the sphere (the odd
        // points as they are), each against a sample with that volume position.
        std::vector<host::Vector3> volumes;
        for (const host::Vector3& p : points) {
            const double longitude = 6.283185307179586 * p.x, latitude = 3.141592653589793 * (0.5 - p.y);
            volumes.push_back(std::isfinite(longitude) && std::isfinite(latitude) && std::fabs(p.x) < 1e6
                                  ? host::Vector3{std::cos(latitude) * std::sin(longitude),
                                                  std::sin(latitude),
                                                  -std::cos(latitude) * std::cos(longitude)}
                                  : p);
        }
        std::fill(colors.begin(), colors.end(), Color{-1.0, -1.0, -1.0});
        block.volumes = volumes.data();
        block.evaluated = false;
        shader->sampleBlock(block);
        ASSERT_TRUE(block.evaluated);
        for (host::Int32 i = 0; i < block.count; ++i) {
            host::VolumeData volume;
            volume.p = volumes[i];
            host::SampleRecord record;
            record.p = points[i];
            record.vd = &volume;
            const Color one = shader->sample(record);
            ASSERT_EQ(std::memcmp(&one, &colors[i], sizeof one), 0) << c.name << ", in the sky, point " << i;
        }
        EXPECT_EQ(colors.back(), (Color{-1.0, -1.0, -1.0})) << c.name;
        shader->freeRender();
    }
}

TEST_F(NoiseShaderKeys, GradientColoursTheValue) {
    auto grey = host::allocShader(host::shadertype::NOISE);
    auto tinted = host::allocShader(host::shadertype::NOISE);
    ASSERT_TRUE(grey && tinted);
    host::Gradient ramp;
    ramp.insertKnot({{0, 0, 0.2}, 1.0, 0.3, 0.5, 0, host::interpolation::LINEAR});
    ramp.insertKnot({{1, 0.6, 0.3}, 1.0, 0.7, 0.5, 1, host::interpolation::SMOOTH});
    ramp.insertKnot({{1, 1, 1}, 1.0, 0.9, 0.5, 2, host::interpolation::LINEAR});
    tinted->data().setCustomData(host::noiseshader::GRADIENT, ramp);
    for (auto* shader : {grey.get(), tinted.get()}) {
        shader->data().setReal(host::noiseshader::CONTRAST, 2.0);
        ASSERT_EQ(shader->initRender({}), 0);
    }
    const auto prepared = host::prepareRenderData(&ramp, {});
    ASSERT_TRUE(prepared);
    bool coloured = false;
    for (int i = 0; i < 40; ++i) {
        const double u = i * 0.025, v = 0.3 + i * 0.011;
        const Color value = sample(*grey, u, v);
        const Color colour = sample(*tinted, u, v);
        EXPECT_EQ(colour, host::calcGradientPixel(*prepared, value.r));
        coloured = coloured || colour.r != colour.b;
    }
    EXPECT_TRUE(coloured);
    grey->freeRender();
    tinted->freeRender();
}

// ---- In sky space: the noise of three dimensions at a direction of the sky sphere.

constexpr double PI = 3.141592653589793;

host::Vector3 skyPoint(double longitude, double latitude) {
    return {std::cos(latitude) * std::sin(longitude), std::sin(latitude),
            -std::cos(latitude) * std::cos(longitude)};
}

// The mean change of the value over a small step east and a small step north, over points around a
// circle of latitude: a pattern that is round on the sphere changes alike both ways.
struct Steps {
    double east = 0.0;
    double north = 0.0;
};
Steps meanSteps(const NoiseMaskPattern& pattern, const host::Noise& noise, double latitude) {
    const double step = 0.004; // radians
    Steps steps;
    const int count = 4000;
    for (int i = 0; i < count; ++i) {
        const double longitude = 2.0 * PI * (i + 0.5) / count;
        const double here = pattern.valueInSky(noise, skyPoint(longitude, latitude));
        steps.east += std::fabs(
            pattern.valueInSky(noise, skyPoint(longitude + step / std::cos(latitude), latitude)) - here);
        steps.north += std::fabs(pattern.valueInSky(noise, skyPoint(longitude, latitude + step)) - here);
    }
    steps.east /= count;
    steps.north /= count;
    return steps;
}

TEST(NoiseMaskInSky, TheSameLookAtEveryLatitude) {
    // At this scale a band holds some 400 blobs, so its mean lies within about 0.012 of the whole
    // sphere's (one standard deviation of a mean of blobs spread by 0.25); the bounds allow three.
    NoiseMaskSettings settings;
    settings.scale = 40.0;
    const NoiseMaskPattern pattern(settings);
    const auto noise = generator(11, pattern);
    // Equal-area bands of the sphere (equal steps of the height), each sampled evenly over its area.
    constexpr int BANDS = 6;
    constexpr int PER_BAND = 20000;
    double mean[BANDS] = {}, spread[BANDS] = {};
    for (int b = 0; b < BANDS; ++b) {
        for (int i = 0; i < PER_BAND; ++i) {
            const double height = -1.0 + 2.0 * (b + (i % 100 + 0.5) / 100.0) / BANDS;
            const double longitude = 2.0 * PI * ((i / 100) + 0.5) / (PER_BAND / 100);
            const double value = pattern.valueInSky(*noise, skyPoint(longitude, std::asin(height)));
            mean[b] += value;
            spread[b] += value * value;
        }
        mean[b] /= PER_BAND;
        spread[b] = std::sqrt(spread[b] / PER_BAND - mean[b] * mean[b]);
    }
    double sphereMean = 0.0, sphereSpread = 0.0;
    for (int b = 0; b < BANDS; ++b) {
        sphereMean += mean[b] / BANDS;
        sphereSpread += spread[b] / BANDS;
    }
    for (int b = 0; b < BANDS; ++b) {
        EXPECT_NEAR(mean[b], sphereMean, 0.04) << "band " << b;
        EXPECT_NEAR(spread[b] / sphereSpread, 1.0, 0.15) << "band " << b;
    }
    // Round on the sphere, at the equator as near the pole (where a flat lookup's blobs would be a
    // hundred times wider than tall).
    for (double latitude : {0.0, 1.2, 1.52}) {
        const Steps steps = meanSteps(pattern, *noise, latitude);
        EXPECT_NEAR(steps.east / steps.north, 1.0, 0.2) << "latitude " << latitude;
    }
}

// Stretch and rotate act in sky space: stretched along u, the pattern draws filaments along the great
// circles parallel to the horizon; turned a quarter about the texture's centre, across them there.
TEST(NoiseMaskInSky, StretchMakesFilamentsAlongTheTurnedCircle) {
    const struct {
        double rotate;
        bool alongTheHorizon;
    } cases[] = {{0.0, true}, {PI / 2, false}};
    for (const auto& c : cases) {
        NoiseMaskSettings settings;
        settings.scale = 6.0;
        settings.stretchU = 4.0;
        settings.rotate = c.rotate;
        const NoiseMaskPattern pattern(settings);
        const auto noise = generator(5, pattern);
        const Steps steps = meanSteps(pattern, *noise, 0.0);
        const double ratio = steps.east / steps.north;
        if (c.alongTheHorizon)
            EXPECT_LT(ratio, 0.5) << "rotate " << c.rotate;
        else
            EXPECT_GT(ratio, 2.0) << "rotate " << c.rotate;
    }
}

} // namespace
