/*
 * Asks a shader instance, through getEnabling, whether single settings are enabled after the
 * values that govern them have been written to its container. The fixture builds a new document,
 * material and instance for each test, so a test starts from the defaults. Within a test the
 * written values stay, and later checks see what earlier ones left behind. The expected answers
 * depend on the instance's own settings and, for the material switch, on the render settings of
 * the document that holds it.
 */
#include "editing_fixture.h"

#include <host/nodes/document.h>

#include <gtest/gtest.h>

#include <limits>

namespace nightdust::editing_tests {
namespace {

using Enabling = EditingTest;

bool enabled(host::BaseShader* node, Int32 id) {
    return node->getEnabling(DescID::oneLevel(id));
}

TEST_F(Enabling, LayerZerosFlareSettingsFollowShowFlares) {
    for (Int32 showFlares : {FLARES_SIZE_DEPENDENT, FLARES_ALWAYS, FLARES_NEVER}) {
        data().setInt32(LAYER_SHOW_FLARES, showFlares);
        for (Int32 id : {LAYER_FLARE_TYPE, LAYER_FLARE_ROTATION, LAYER_FLARE_WIDTH, LAYER_FLARE_LENGTH})
            EXPECT_EQ(enabled(shader, id), showFlares != FLARES_NEVER) << id << " with " << showFlares;
        EXPECT_TRUE(enabled(shader, LAYER_GLOW));
        EXPECT_TRUE(enabled(shader, LAYER_SHOW_FLARES));
    }
}

// The two layers get opposite values, so a lookup that reads the wrong layer's Show Flares fails.
// The blocks lie 50 ids apart: 30072 governs 30073, and 30122 governs 30123.
TEST_F(Enabling, EachExtraLayersFlareSettingsFollowItsOwnShowFlares) {
    data().setInt32(EXTRA_LAYER_COUNT, 2);
    data().setInt32(30072, FLARES_ALWAYS);
    data().setInt32(30122, FLARES_NEVER);
    // Set to never although the count is 2, so 30173 staying enabled shows that a layer past the
    // count is not consulted.
    data().setInt32(30172, FLARES_NEVER); // a third layer beyond the count
    struct Case {
        Int32 id;
        bool enabled;
    };
    const Case cases[] = {
        {30073, true},  {30074, true},  {30076, true},  {30077, true},  {30075, true},
        {30123, false}, {30124, false}, {30126, false}, {30127, false}, {30125, true},
        {30122, true},  {30128, true},  {30177, true},  {30173, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(enabled(shader, c.id), c.enabled) << c.id;

    // Layer two is already at never, so only layer one's own value can cause this change.
    data().setInt32(30072, FLARES_NEVER);
    EXPECT_FALSE(enabled(shader, 30073));
    EXPECT_FALSE(enabled(shader, 30077));
}

TEST_F(Enabling, MaterialSwitchIsDisabledOnlyUnderTheEngineThatIgnoresIt) {
    EXPECT_TRUE(enabled(shader, MATERIAL_SWITCH)); // no render settings
    host::Node* settings = document.addRenderSettings();
    settings->data().setInt32(host::rendersettings::RENDER_ENGINE, RENDER_ENGINE_SWITCH_DISABLED);
    EXPECT_FALSE(enabled(shader, MATERIAL_SWITCH));
    settings->data().setInt32(host::rendersettings::RENDER_ENGINE, 0);
    EXPECT_TRUE(enabled(shader, MATERIAL_SWITCH));

    // The disabling engine is set again before the node is detached, so leaving the document is
    // the only thing that can enable the switch.
    settings->data().setInt32(host::rendersettings::RENDER_ENGINE, RENDER_ENGINE_SWITCH_DISABLED);
    std::unique_ptr<host::Node> outside = shader->removeFromList(); // in no document
    EXPECT_TRUE(enabled(static_cast<host::BaseShader*>(outside.get()), MATERIAL_SWITCH));
}

TEST_F(Enabling, AspectRatioOnlyInCustomModeAndRemoveOnlyWithALayer) {
    struct Case {
        Int32 id;
        Int32 controlling;
        Int32 value;
        bool enabled;
    };
    // Mode 2 is neither named mode and counts as not custom. A count of -1 counts as no layer, and
    // Add stays enabled even at the largest count.
    const Case cases[] = {
        {ASPECT_RATIO, ASPECT_MODE, ASPECT_MODE_CUSTOM, true},
        {ASPECT_RATIO, ASPECT_MODE, ASPECT_MODE_RENDER_SETTINGS, false},
        {ASPECT_RATIO, ASPECT_MODE, 2, false},
        {REMOVE_LAYER, EXTRA_LAYER_COUNT, 0, false},
        {REMOVE_LAYER, EXTRA_LAYER_COUNT, -1, false},
        {REMOVE_LAYER, EXTRA_LAYER_COUNT, 1, true},
        {ADD_LAYER, EXTRA_LAYER_COUNT, std::numeric_limits<Int32>::max(), true},
    };
    for (const Case& c : cases) {
        data().setInt32(c.controlling, c.value);
        EXPECT_EQ(enabled(shader, c.id), c.enabled) << c.id << " with " << c.value;
    }
}

TEST_F(Enabling, OnASkySphereTheAspectSettingsAreDisabled) {
    // Custom mode would enable the ratio by itself, so its disabled state below comes from the
    // sphere.
    data().setInt32(ASPECT_MODE, ASPECT_MODE_CUSTOM);
    for (bool sphere : {false, true}) {
        data().setBool(SKY_SPHERE, sphere);
        EXPECT_EQ(enabled(shader, ASPECT_MODE), !sphere);
        EXPECT_EQ(enabled(shader, ASPECT_RATIO), !sphere);
        EXPECT_TRUE(enabled(shader, SKY_SPHERE));
    }
}

TEST_F(Enabling, AnyOtherIdIsEnabledWhateverItsValue) {
    // With the largest count, no id can pass merely for lying beyond the last layer.
    data().setInt32(EXTRA_LAYER_COUNT, std::numeric_limits<Int32>::max());
    for (Int32 id : {0, ABOUT, GRADE_GAMMA, EXTRA_LAYERS_GROUP, 30051, 30053,
                     std::numeric_limits<Int32>::max(), std::numeric_limits<Int32>::min()})
        EXPECT_TRUE(enabled(shader, id)) << id;
}

} // namespace
} // namespace nightdust::editing_tests
