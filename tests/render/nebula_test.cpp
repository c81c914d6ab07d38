// Nebula and dust layers: a colour field drawn from the layer's mask, and dust that takes away what the
// layers before it added.

#include "render_test_support.h"

#include <host/masks/builtin_shaders.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

using namespace nightdust;
using namespace nightdust::testsupport;

namespace {

void expectColorNear(host::Color actual, host::Color expected, double tolerance = 1e-12) {
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
}

// Black at 0 to `end` at 1, linear.
host::Gradient rampTo(host::Color end) {
    host::Gradient gradient;
    gradient.insertKnot(host::GradientKnot{host::Color{0, 0, 0}, 1.0, 0.0, 0.5, 0, 3});
    gradient.insertKnot(host::GradientKnot{end, 1.0, 1.0, 0.5, 1, 3});
    return gradient;
}

// Layer `layer` of the scene as a nebula or dust layer with a fixed mask of this colour (none for
// nullopt).
void cloudLayer(Scene& scene, Int32 layer, Int32 mode, double brightness, const host::Color* mask) {
    const auto id = [layer](Int32 layer0Id) { return layerParameterId(layer0Id, layer); };
    scene.data().setInt32(id(LAYER_MODE), mode);
    scene.data().setReal(id(LAYER_BRIGHTNESS), brightness);
    scene.data().setCustomData(id(LAYER_COLOR_GRADIENT), rampTo({1.0, 0.5, 0.25}));
    if (mask) {
        host::BaseShader* node = nullptr;
        scene.addMask(*mask, &node).record = false;
        scene.data().setLink(id(LAYER_MASK), node);
    } else {
        scene.data().setEmptyLink(id(LAYER_MASK));
    }
}

// Makes `scene` a nebula on the sky sphere, its gradient a ramp to orange and its density a noise
// mask with its defaults; returns the noise's settings for the caller to change.
host::SettingsContainer& makeNoiseNebula(Scene& scene) {
    scene.data().setBool(SKY_SPHERE, true);
    scene.data().setInt32(LAYER_MODE, MODE_NEBULA);
    scene.data().setCustomData(LAYER_COLOR_GRADIENT, rampTo({1.0, 0.5, 0.25}));
    auto noise = host::allocShader(host::shadertype::NOISE);
    if (!noise)
        throw std::runtime_error("the host has no noise shader");
    noise->shaderData()->initDefaults(noise.get());
    host::SettingsContainer& settings = noise->data();
    scene.data().setLink(LAYER_MASK, scene.material->children().append(std::move(noise)));
    return settings;
}

} // namespace

// The nebula's colour is its gradient at the mask's grey value (the mean of its channels), or the mask's
// own colour in the mask colour mode, times the brightness; without a mask the density is 1.
TEST(Nebula, ColourFollowsTheGradientAtTheMasksDensity) {
    const host::Color grey{0.3, 0.3, 0.3}, tinted{0.9, 0.3, 0.0}; // densities 0.3 and 0.4
    const struct {
        const char* name;
        const host::Color* mask;
        Int32 colorMode;
        double brightness;
        host::Color expected;
    } cases[] = {
        {"grey mask", &grey, COLOR_MODE_RANDOM, 1.0, {0.3, 0.15, 0.075}},
        {"tinted mask, its mean", &tinted, COLOR_MODE_SIZE_DEPENDENT, 2.0, {0.8, 0.4, 0.2}},
        {"mask colour", &tinted, COLOR_MODE_MASK, 0.5, {0.45, 0.15, 0.0}},
        {"no mask", nullptr, COLOR_MODE_RANDOM, 0.7, {0.7, 0.35, 0.175}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        cloudLayer(scene, 0, MODE_NEBULA, c.brightness, c.mask);
        scene.data().setInt32(LAYER_COLOR_MODE, c.colorMode);
        ASSERT_EQ(scene.begin(), 0);
        for (double u : {0.1, 0.5, 0.93})
            expectColorNear(scene.sample(u, 0.4), c.expected);
        scene.end();
    }
}

// Dust multiplies what the layers before it added (background, stars, nebulae) by 1 - opacity ·
// density, never below 0; layers after it, and single stars listed after it, are untouched, while a
// single star listed before it is dimmed although it is drawn last.
TEST(Dust, TakesAwayExactlyWhatLiesBehindIt) {
    const host::Color dustMask{0.6, 0.6, 0.6};
    const host::Color nebulaMask{1.0, 1.0, 1.0};
    const struct {
        const char* name;
        double opacity;
        double through;
    } cases[] = {{"half", 0.5, 0.7}, {"opaque", 1.0, 0.4}, {"beyond opaque", 3.0, 0.0}, {"none", 0.0, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.data().setCustomData(BACKGROUND_GRADIENT, constantGradient({0.2, 0.1, 0.05}));
        // Layer 0: a nebula of (1, 0.5, 0.25) behind the dust; layer 1: dust; layer 2: a nebula in front.
        scene.addExtraLayer();
        scene.addExtraLayer();
        cloudLayer(scene, 0, MODE_NEBULA, 1.0, &nebulaMask);
        cloudLayer(scene, 1, MODE_DUST, c.opacity, &dustMask);
        cloudLayer(scene, 2, MODE_NEBULA, 0.1, &nebulaMask);
        ASSERT_EQ(scene.begin(), 0);
        const host::Color behind{1.2, 0.6, 0.3}, front{0.1, 0.05, 0.025};
        expectColorNear(
            scene.sample(0.3, 0.6),
            {behind.r * c.through + front.r, behind.g * c.through + front.g, behind.b * c.through + front.b});
        scene.end();
    }
}

TEST(Dust, DimsTheSingleStarsListedBeforeIt) {
    const host::Color dustMask{0.5, 0.5, 0.5};
    for (bool starFirst : {true, false}) {
        SCOPED_TRACE(starFirst ? "star before the dust" : "star after the dust");
        Scene scene;
        scene.addExtraLayer();
        const Int32 star = starFirst ? 0 : 1, dust = starFirst ? 1 : 0;
        scene.data().setInt32(layerParameterId(LAYER_MODE, star), MODE_SINGLE_STAR);
        scene.data().setReal(layerParameterId(LAYER_STAR_SIZE, star), 1.0);
        cloudLayer(scene, dust, MODE_DUST, 1.0, &dustMask);
        // The same star without the dust.
        Scene bare;
        bare.data().setInt32(LAYER_MODE, MODE_SINGLE_STAR);
        bare.data().setReal(LAYER_STAR_SIZE, 1.0);
        ASSERT_EQ(scene.begin(), 0);
        ASSERT_EQ(bare.begin(), 0);
        int lit = 0;
        for (double u = 0.45; u < 0.55; u += 0.0013) {
            const host::Color a = scene.sample(u, 0.5), b = bare.sample(u, 0.5);
            const double factor = starFirst ? 0.5 : 1.0;
            expectColorNear(a, {b.r * factor, b.g * factor, b.b * factor});
            lit += b.r > 0.0 ? 1 : 0;
        }
        EXPECT_GT(lit, 10);
        scene.end();
        bare.end();
    }
}

// A nebula of warped noise is smooth: neighbouring samples differ by a small part of its spread (a star
// field's, like noise, by about all of it), and with Sky Sphere on it meets itself at u = 0/1 bit for
// bit.
TEST(Nebula, IsSmoothAndSeamless) {
    ASSERT_TRUE(host::registerBuiltinShaders());
    // The mean change between neighbouring samples of a 1024-wide row over the mean distance from the
    // mean, over 16 rows.
    const auto roughness = [](Scene& scene) {
        std::vector<double> values;
        double step = 0.0;
        for (int y = 0; y < 16; ++y) {
            const double v = (y + 0.5) / 16.0;
            double last = 0.0;
            for (int x = 0; x < 1024; ++x) {
                const host::Color c = scene.sample((x + 0.5) / 1024.0, v);
                const double value = c.r + c.g + c.b;
                if (x > 0)
                    step += std::fabs(value - last);
                last = value;
                values.push_back(value);
            }
        }
        double mean = 0.0;
        for (double value : values)
            mean += value / values.size();
        double spread = 0.0;
        for (double value : values)
            spread += std::fabs(value - mean) / values.size();
        return (step / (16.0 * 1023.0)) / spread;
    };
    Scene stars;
    stars.data().setReal(LAYER_DENSITY, 4.0);
    stars.data().setReal(LAYER_GLOW, 0.2);
    ASSERT_EQ(stars.begin(), 0);
    const double starRoughness = roughness(stars);
    stars.end();

    Scene nebula;
    host::SettingsContainer& noise = makeNoiseNebula(nebula);
    noise.setReal(host::noiseshader::SCALE, 3.0);
    noise.setReal(host::noiseshader::WARP, 1.0);
    ASSERT_EQ(nebula.begin(), 0);
    const double nebulaRoughness = roughness(nebula);
    EXPECT_LT(nebulaRoughness, starRoughness / 3.0) << starRoughness;
    for (int k = 0; k < 100; ++k) {
        const double v = (k + 0.5) / 100.0;
        const host::Color west = nebula.sample(0.0, v), east = nebula.sample(1.0, v);
        EXPECT_EQ(std::memcmp(&west, &east, sizeof west), 0) << "v " << v;
    }
    nebula.end();
}

// The clouds do not depend on the size they are drawn at: a window of a 512 x 256 render (four samples
// a pixel, as rendered by default) matches the same window of an 8192 x 4096 render scaled down to 512 wide
// (the mean of each pixel's 16 x 16 samples), taken where the clouds change fastest, near the pole and
// at the equator.
TEST(Nebula, ShowsTheSameCloudsAtEverySize) {
    ASSERT_TRUE(host::registerBuiltinShaders());
    Scene nebula;
    host::SettingsContainer& noise = makeNoiseNebula(nebula);
    noise.setReal(host::noiseshader::SCALE, 1.1);
    noise.setInt32(host::noiseshader::OCTAVES, 9);
    noise.setReal(host::noiseshader::WARP, 0.35);
    noise.setReal(host::noiseshader::WARP_SCALE, 1.6);
    ASSERT_EQ(nebula.begin(), 0);
    constexpr int WIDTH = 512, HEIGHT = 256, FINE = 16;
    for (const int top : {8, 120}) {
        double difference = 0.0, largest = 0.0, level = 0.0;
        int pixels = 0;
        for (int y = top; y < top + 12; ++y) {
            for (int x = 200; x < 232; ++x) {
                double small = 0.0, big = 0.0;
                for (int j = 0; j < 2; ++j)
                    for (int i = 0; i < 2; ++i) {
                        const host::Color c =
                            nebula.sample((x + (i + 0.5) / 2) / WIDTH, (y + (j + 0.5) / 2) / HEIGHT);
                        small += (c.r + c.g + c.b) / 4;
                    }
                for (int j = 0; j < FINE; ++j)
                    for (int i = 0; i < FINE; ++i) {
                        const host::Color c =
                            nebula.sample((x + (i + 0.5) / FINE) / WIDTH, (y + (j + 0.5) / FINE) / HEIGHT);
                        big += (c.r + c.g + c.b) / (FINE * FINE);
                    }
                const double d = std::fabs(small - big);
                difference += d;
                largest = std::max(largest, d);
                level += big;
                ++pixels;
            }
        }
        level /= pixels;
        EXPECT_LT(difference / pixels, 0.01 * level) << "rows from " << top;
        EXPECT_LT(largest, 0.04 * level) << "rows from " << top;
    }
    nebula.end();
}
