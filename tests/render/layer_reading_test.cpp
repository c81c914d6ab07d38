/*
 * Checks how stored parameters become the layer records that a render works from. readLayers turns
 * a settings container into a LayerArray, layer 0 first and the extra layers after it, with
 * limits, derived values and resolved mask links; noiseOffsetForSeed is tried directly. Most tests
 * fill a bare container with just the parameters they need and pass no document, while the mask
 * test needs a whole scene because links are resolved against its document.
 */
#include "render/layers/layer_reading.h"

#include "render_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace nightdust;
using namespace nightdust::testsupport;

namespace {

// Returns a reference into `layers`, so the caller has to own the array and keep it alive and
// unchanged while it uses the record.
const LayerSettings& readOnly(LayerArray<LayerSettings>& layers, const host::SettingsContainer& data) {
    readLayers(layers, data, nullptr);
    return layers[0];
}

} // namespace

TEST(NoiseOffset, FollowsTheSeedInUnsignedArithmetic) {
    struct Case {
        Int32 seed;
        double x, y;
    };
    // The offsets are compared exactly, so a change in even the last bit of the arithmetic shows
    // up here.
    const Case cases[] = {
        {3579, 0.7897170969332954, 0.11514267878833102},
        {0, 0.22148179531959733, 3.216275943808129e-05},
        {-1, 3.216275943808129e-05, 0.0},
    };
    for (const Case& c : cases) {
        const Vector3 offset = noiseOffsetForSeed(c.seed);
        EXPECT_EQ(offset.x, c.x) << c.seed;
        EXPECT_EQ(offset.y, c.y) << c.seed;
        EXPECT_EQ(offset.z, 0.0) << c.seed;
    }
    // The extremes wrap instead of overflowing.
    const Vector3 top = noiseOffsetForSeed(std::numeric_limits<Int32>::max());
    const Vector3 bottom = noiseOffsetForSeed(std::numeric_limits<Int32>::min());
    // For the extremes just the range is checked: 0 is allowed, 1 is not.
    EXPECT_TRUE(top.x >= 0.0 && top.x < 1.0 && top.y >= 0.0 && top.y < 1.0);
    EXPECT_TRUE(bottom.x >= 0.0 && bottom.x < 1.0 && bottom.y >= 0.0 && bottom.y < 1.0);
}

TEST(LayerReading, ScalesBelowOneHundredthAreStoredAsOneHundredth) {
    // Zero and negative scales end up at 0.01 as well. A star field's zoom is 1 / scale * 20, so
    // the limit keeps zero out of the divisor and the zoom at 2000 or below.
    const std::pair<double, double> cases[] = {
        {0.0, 0.01}, {0.005, 0.01}, {-2.0, 0.01}, {0.01, 0.01}, {0.02, 0.02}};
    for (const auto& [stored, read] : cases) {
        host::SettingsContainer data;
        data.setReal(LAYER_SCALE, stored);
        data.setReal(LAYER_SUNSPOTS_SCALE, stored);
        LayerArray<LayerSettings> layers;
        const LayerSettings& layer = readOnly(layers, data);
        EXPECT_EQ(layer.scale, read) << stored;
        EXPECT_EQ(layer.sunspotsScale, read) << stored;
    }
}

TEST(LayerReading, DerivedValuesAndFallbacks) {
    host::SettingsContainer data;
    data.setReal(LAYER_FLARE_WIDTH, 0.75);
    data.setReal(LAYER_FLARE_LENGTH, 0.25);
    data.setReal(LAYER_HUE_SHIFT, M_PI);
    data.setReal(LAYER_FLARE_ROTATION, 0.5);
    data.setReal(LAYER_SUNSPOTS_SEED, 45.32); // an integer read of a real truncates
    LayerArray<LayerSettings> layers;
    const LayerSettings& layer = readOnly(layers, data);
    // The complements are 1 minus the stored value: 1 - 0.75 = 0.25 for the width and 1 - 0.25 =
    // 0.75 for the length.
    EXPECT_EQ(layer.flareWidthComplement, 0.25);
    EXPECT_EQ(layer.flareLengthComplement, 0.75);
    // The hue shift is stored in radians and read as a fraction of a full turn: pi / (2 pi) = 0.5.
    EXPECT_EQ(layer.hueShift, 0.5);
    EXPECT_EQ(layer.sunspotsSeed, 45);
    // Everything the container lacks reads as false, 0, 0.0, black or none.
    EXPECT_FALSE(layer.use);
    // Reading doesn't fill in the defaults of a new instance, where the density is 1.0 and the
    // layer is in use.
    EXPECT_EQ(layer.density, 0.0);
    EXPECT_EQ(layer.brightness, 0.0);
    EXPECT_EQ(layer.color, host::Color{});
    EXPECT_EQ(layer.mask, nullptr);
    EXPECT_EQ(layer.gradient, nullptr);
}

TEST(LayerReading, ReadsLayerZeroAndEveryExtraLayerTheCountNames) {
    // Pairs of the stored count and the records expected. A negative count reads as no extra
    // layers, down to the smallest Int32, which is written as a subtraction because 2147483648
    // doesn't fit an int literal.
    const std::pair<Int32, Int64> cases[] = {{0, 1}, {-1, 1}, {-2147483647 - 1, 1}, {3, 4}};
    for (const auto& [extraLayers, records] : cases) {
        host::SettingsContainer data;
        data.setInt32(EXTRA_LAYER_COUNT, extraLayers);
        data.setBool(30154, true); // extra layer 3's use flag
        data.setReal(30056, 2.5);  // extra layer 1's density
        LayerArray<LayerSettings> layers;
        readLayers(layers, data, nullptr);
        // An ASSERT, because the indexing below needs all four records. Extra layer n is found at
        // index n.
        ASSERT_EQ(layers.count(), records) << extraLayers;
        if (records == 4) {
            EXPECT_FALSE(layers[0].use);
            EXPECT_EQ(layers[1].density, 2.5);
            EXPECT_FALSE(layers[2].use);
            EXPECT_TRUE(layers[3].use);
        }
    }
}

TEST(LayerReading, AFailedAppendDropsOnlyThatLayer) {
    host::SettingsContainer data;
    // A full array that cannot grow: the layer is not recorded, and reading goes on.
    LayerArray<LayerSettings> full;
    for (int i = 0; i < 16; ++i)
        full.append(LayerSettings{});
    // Clearing keeps the capacity of 16, so the array starts empty with exactly 16 places.
    full.clear();
    data.setInt32(EXTRA_LAYER_COUNT, 20);
    // Switched on only now, since the appends above needed growth themselves.
    nightdust::testing::failLayerArrayGrowth(true);
    readLayers(full, data, nullptr);
    nightdust::testing::failLayerArrayGrowth(false);
    // Layer 0 and 20 extra layers make 21; the first 16 fit and the last five are dropped.
    EXPECT_EQ(full.count(), 16);
}

TEST(LayerReading, MasksResolveToShadersOfTheDocumentOnly) {
    Scene scene;
    host::BaseShader* maskNode = nullptr;
    scene.addMask(host::Color{1, 1, 1}, &maskNode);
    host::Document other;
    host::Node* elsewhere = other.addMaterial();

    // `linked` is what the mask parameter points to, `expected` what the record should hold; null
    // means the layer is read without a mask.
    struct Case {
        const host::Node* linked;
        const host::Node* expected;
    };
    const Case cases[] = {
        {maskNode, maskNode},
        {scene.shader, nullptr},   // itself: it would start and sample itself without end
        {scene.material, nullptr}, // not a shader
        {elsewhere, nullptr},      // another document
    };
    for (const Case& c : cases) {
        scene.data().setLink(LAYER_MASK, c.linked);
        LayerArray<LayerSettings> layers;
        // The shader itself is passed along so that a link back to it can be recognised and
        // refused.
        readLayers(layers, scene.data(), &scene.document, scene.shader);
        EXPECT_EQ(layers[0].mask, c.expected);
    }
}
