/*
 * Checks what a render start reads, computes and takes hold of, and what the matching render end
 * gives back. Tests change a scene's parameters, call begin, compare the snapshot the shader
 * filled, then call end. The snapshot keeps two parallel arrays, the layer settings and the
 * resources owned for them, so the counts of both matter. The failure switches and the console
 * sink belong to the whole process, so a test that changes one must put it back before the next
 * test runs.
 */
#include "render_test_support.h"

#include <host/core/console.h>
#include <host/maths/noise.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace nightdust;
using namespace nightdust::testsupport;

namespace {

// Captures console lines while alive.
struct ConsoleCapture {
    // The sink holds this object's address, so a capture must stay where it was built: a copy or
    // move would leave lines going to the old object. The sink it replaces is kept for the
    // destructor.
    ConsoleCapture() {
        previous = host::setConsoleSink([this](const host::ConsoleLine& line) { lines.push_back(line); });
    }
    // Puts back the sink found at construction, so nested captures must end in reverse order.
    ~ConsoleCapture() { host::setConsoleSink(previous); }
    std::vector<host::ConsoleLine> lines;
    host::ConsoleSink previous;
};

} // namespace

TEST(RenderStart, CopiesTheGlobalsAndAnswersMinus100WithoutADocument) {
    Scene scene;
    scene.data().setReal(GRADE_BRIGHTNESS, 0.25);
    scene.data().setReal(GRADE_CONTRAST, -0.5);
    scene.data().setReal(GRADE_GAMMA, 2.2);
    EXPECT_EQ(scene.begin(), 0);
    const RenderSnapshot& s = scene.snapshot();
    EXPECT_EQ(s.document, &scene.document);
    EXPECT_EQ(s.gradeBrightness, 0.25);
    EXPECT_EQ(s.gradeContrast, -0.5);
    EXPECT_EQ(s.gradeGamma, 2.2);
    // No sample has been taken, so the extremes still hold their inverted start values: the
    // minimum at the largest finite double, the maximum at its negative.
    EXPECT_EQ(s.minValue, 1.7976931348623157e308);
    EXPECT_EQ(s.maxValue, -1.7976931348623157e308);
    EXPECT_NE(s.backgroundGradient, nullptr);
    ASSERT_EQ(s.settings.count(), 1);
    ASSERT_EQ(s.owned.count(), 1);
    EXPECT_NE(s.owned[0].noise, nullptr);
    EXPECT_EQ(s.owned[0].maskStarts, 0); // no mask
    scene.end();

    EXPECT_EQ(scene.begin(false), -100);
    EXPECT_EQ(scene.snapshot().document, nullptr);
    EXPECT_EQ(scene.snapshot().settings.count(), 1); // every step was still done
    // The failed start still took its layer's resources, so it needs an end like a successful one.
    scene.end();
}

// A layer the host makes no noise for is still drawn, without sunspots.
TEST(RenderStart, ALayerWithoutNoiseStays) {
    Scene scene;
    // Only the count is raised, and no parameters are written for layers 1 and 2. They count all
    // the same: layer 0 plus 2 extras gives 3.
    scene.data().setInt32(EXTRA_LAYER_COUNT, 2);
    host::testing::failNoiseCreate(true);
    scene.begin();
    // Switched back before the first assertion, because a failing ASSERT leaves the test at once
    // and would leave noise creation failing for later tests.
    host::testing::failNoiseCreate(false);
    ASSERT_EQ(scene.snapshot().settings.count(), 3);
    ASSERT_EQ(scene.snapshot().layerCount(), 3);
    for (const LayerResources& owned : scene.snapshot().owned)
        EXPECT_EQ(owned.noise, nullptr);
    scene.end();
}

TEST(RenderStart, AMissingParameterReadsAsItsFallbackNotItsDefault) {
    Scene scene;
    // Removes the defaults that the scene's constructor wrote, so each read finds nothing and
    // takes the fallback passed with it.
    scene.data().clear();
    scene.begin();
    EXPECT_EQ(scene.snapshot().gradeGamma, 0.0);
    EXPECT_EQ(scene.snapshot().aspect, 0.0); // aspect ratio 0 under the custom aspect mode
    EXPECT_EQ(scene.snapshot().backgroundGradient, nullptr);
    scene.end();
}

TEST(RenderStart, SaturationFactorIsTheCubeOfSaturationPlusOne) {
    // For -0.5 the factor is 0.5 * 0.5 * 0.5 = 0.125. These inputs and results are exact in
    // binary, which is why plain equality holds.
    const std::pair<double, double> cases[] = {{0.0, 1.0}, {-1.0, 0.0}, {1.0, 8.0}, {-0.5, 0.125}};
    for (const auto& [saturation, factor] : cases) {
        Scene scene;
        scene.data().setReal(GRADE_SATURATION, saturation);
        scene.begin();
        EXPECT_EQ(scene.snapshot().gradeSaturationFactor, factor) << saturation;
        scene.end();
    }
}

TEST(RenderStart, AspectComesFromTheRatioOrTheRenderSettings) {
    struct Case {
        Int32 mode;
        double ratio;
        bool renderSettings;
        bool withDocument;
        double aspect;
    };
    // Mode 1 takes the film aspect, 1.75, and falls back to 1.0 when the render settings or the
    // document are absent. Modes 0 and 7 take the ratio as it stands, even zero or negative.
    const Case cases[] = {
        {0, 0.0, true, true, 0.0},  {0, 2.5, true, true, 2.5},  {7, -1.5, true, true, -1.5},
        {1, 2.5, true, true, 1.75}, {1, 2.5, false, true, 1.0}, {1, 2.5, true, false, 1.0},
    };
    for (const Case& c : cases) {
        Scene scene;
        if (c.renderSettings)
            scene.document.addRenderSettings()->data().setReal(host::rendersettings::FILM_ASPECT, 1.75);
        scene.data().setInt32(ASPECT_MODE, c.mode);
        scene.data().setReal(ASPECT_RATIO, c.ratio);
        scene.begin(c.withDocument);
        EXPECT_EQ(scene.snapshot().aspect, c.aspect) << c.mode << " " << c.ratio;
        scene.end();
    }
}

TEST(RenderStart, WritesTheNegatedSwitchIntoTheOwningMaterialOnly) {
    const std::pair<bool, bool> cases[] = {{true, false}, {false, true}};
    for (const auto& [materialSwitch, written] : cases) {
        Scene scene;
        scene.data().setBool(MATERIAL_SWITCH, materialSwitch);
        // Preset to the opposite of the expected value, so a start that writes nothing fails the
        // check below. The fallback there is the opposite too, which also catches a missing entry.
        scene.material->data().setBool(MATERIAL_SWITCH_TARGET, !written);
        scene.begin();
        EXPECT_EQ(scene.material->data().getBool(MATERIAL_SWITCH_TARGET, !written), written);
        scene.end();
    }
    // An absent switch reads false and writes true.
    Scene absent;
    absent.data().remove(MATERIAL_SWITCH);
    absent.begin();
    EXPECT_TRUE(absent.material->data().getBool(MATERIAL_SWITCH_TARGET));
    absent.end();

    // An owner of another type is left alone.
    host::Document document;
    host::Node* material = document.addMaterial();
    // Built by hand because Scene hangs the shader directly under the material. Here a plain node
    // sits between them, so the material is an ancestor but not the owner, and neither may be
    // written.
    host::Node* holder = material->children().append(std::make_unique<host::Node>(5832));
    auto* shader = static_cast<host::BaseShader*>(holder->children().append(
        std::make_unique<host::BaseShader>(NIGHTDUST_TYPE, std::make_unique<StarShader>())));
    shader->shaderData()->initDefaults(shader);
    host::RenderInitRecord record;
    record.document = &document;
    shader->initRender(record);
    EXPECT_FALSE(holder->data().contains(MATERIAL_SWITCH_TARGET));
    EXPECT_FALSE(material->data().contains(MATERIAL_SWITCH_TARGET));
    shader->freeRender();
}

TEST(RenderStart, AMaskLinkedTwiceIsStartedTwiceAndEndedTwice) {
    Scene scene;
    host::BaseShader* maskNode = nullptr;
    FixedMask& mask = scene.addMask(host::Color{1, 1, 1}, &maskNode);
    scene.addExtraLayer();
    // Both links are set after the extra layer is added, since adding it copied layer 0 while that
    // had no mask. Starts are counted per layer, not per mask node: two layers with one start each
    // give two begins.
    scene.data().setLink(LAYER_MASK, maskNode);
    scene.data().setLink(extraLayerParameterId(LAYER_MASK, 1), maskNode);

    scene.begin();
    EXPECT_EQ(mask.begins, 2);
    EXPECT_EQ(scene.snapshot().owned[0].maskStarts, 1);
    EXPECT_EQ(scene.snapshot().owned[1].maskStarts, 1);
    scene.end();
    EXPECT_EQ(mask.ends, 2);
    // The entries outlast the end but are emptied, which is what makes a second end harmless.
    for (const LayerResources& owned : scene.snapshot().owned) {
        EXPECT_EQ(owned.maskStarts, 0);
        EXPECT_EQ(owned.noise, nullptr);
    }
    scene.end(); // a second render end ends nothing more
    EXPECT_EQ(mask.ends, 2);
}

TEST(RenderStart, AStartWithoutAnEndFirstEndsThePreviousMasksAndReleasesTheirNoise) {
    Scene scene;
    host::BaseShader* maskNode = nullptr;
    FixedMask& mask = scene.addMask(host::Color{1, 1, 1}, &maskNode);
    scene.data().setLink(LAYER_MASK, maskNode);
    scene.begin();
    scene.begin();
    EXPECT_EQ(mask.begins, 2);
    // This one end comes from the second start closing the first. The last end then brings ends
    // level with begins, at 2.
    EXPECT_EQ(mask.ends, 1);
    EXPECT_EQ(scene.snapshot().owned[0].maskStarts, 1);
    scene.end();
    EXPECT_EQ(mask.ends, 2);
}

TEST(RenderStart, SeventeenLayersGrowTheArrayTo32) {
    Scene scene;
    // Sixteen extras plus layer 0 make 17, one more than 16 slots can hold.
    for (int i = 0; i < 16; ++i)
        scene.addExtraLayer();
    scene.begin();
    EXPECT_EQ(scene.snapshot().settings.count(), 17);
    EXPECT_EQ(scene.snapshot().settings.capacity(), 32);
    scene.end();
}

// A render that cannot hold every layer would draw a sky without some of them, so its start fails as
// out of memory; one whose layers all fit the storage it already has starts as usual.
TEST(RenderStart, LayersThatCannotBeStoredAnswerOutOfMemory) {
    Scene scene;
    for (int i = 0; i < 15; ++i)
        scene.addExtraLayer();
    ASSERT_EQ(scene.begin(), 0); // 16 layers: every array grows to 16
    scene.end();

    // From here a start succeeds only within the storage left by the previous one.
    nightdust::testing::failLayerArrayGrowth(true);
    EXPECT_EQ(scene.begin(), 0) << "16 layers fit without growing";
    EXPECT_EQ(scene.snapshot().layerCount(), 16);
    scene.end();
    scene.addExtraLayer();
    EXPECT_EQ(scene.begin(), host::RENDER_START_OUT_OF_MEMORY);
    // The 16 layers that fit are kept; the seventeenth is what makes the start fail.
    EXPECT_EQ(scene.snapshot().settings.count(), 16);
    scene.end();
    nightdust::testing::failLayerArrayGrowth(false);

    // The same scene starts normally once growth works again, so the failed start left nothing
    // behind that blocks a later one.
    EXPECT_EQ(scene.begin(), 0);
    EXPECT_EQ(scene.snapshot().layerCount(), 17);
    scene.end();
}

TEST(RenderEnd, WritesOneLineWithTheExtremes) {
    Scene scene;
    ConsoleCapture console;
    scene.begin();
    // The start itself must stay silent, so the single line counted below can only come from the
    // end.
    EXPECT_TRUE(console.lines.empty());
    scene.end();
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_EQ(console.lines[0].text, "minval = 1.7976931348623157e+308, maxval = -1.7976931348623157e+308");
    EXPECT_EQ(console.lines[0].flags, host::output::STANDARD);
    EXPECT_TRUE(console.lines[0].sourceFile.empty());
}

TEST(RenderInfo, AnswersTheTextureSpaceFlag) {
    Scene scene;
    EXPECT_EQ(scene.star().renderInfo(scene.shader), 32);
}
