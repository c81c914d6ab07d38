/*
 * Checks which parameters a new instance's container holds, value by value, and how these defaults
 * are written. The first test reads the data of a fresh scene; the later ones call initDefaults on
 * a bare shader node or writeDefaultValue on an empty container, so that return values, messages
 * and failures can be seen one step at a time. Gradients are objects that have to be made first,
 * so their failure is forced through a host switch that belongs to no single node. The last test
 * looks at a newly allocated StarShader instead, before it has met a container.
 */
#include "editing/defaults.h"

#include "render_test_support.h"

#include <host/nodes/gradient.h>

#include <gtest/gtest.h>

#include <vector>

using namespace nightdust;
using namespace nightdust::testsupport;

namespace {

// The cast is unchecked and rests on the data type id given to the lookup. Callers assert that the
// pointer is not null before they read through it.
const host::Gradient* gradientAt(const host::SettingsContainer& data, Int32 id) {
    return static_cast<const host::Gradient*>(data.getCustomData(id, host::CUSTOMDATATYPE_GRADIENT));
}

// Makes the making of gradients fail for as long as it lives. The destructor also runs when an
// ASSERT leaves the test early, so the failure can't leak into the next test. It sets the switch
// to false rather than to an earlier value, so two of these must not overlap.
struct GradientFailure {
    GradientFailure() { host::testing::failGradientMake(true); }
    ~GradientFailure() { host::testing::failGradientMake(false); }
};

} // namespace

TEST(InstanceDefaults, ANewInstanceHoldsLayerZeroAndTheGlobals) {
    Scene scene;
    const host::SettingsContainer& data = scene.data();
    using host::Value;
    // The type of each literal counts, because the comparison below looks at it too: an Int32 0
    // stored for LAYER_GLOW would not match 0.0. That is why integers are spelt Int32{...} and
    // reals carry a decimal point.
    const std::vector<std::pair<Int32, Value>> expected = {
        {EXTRA_LAYER_COUNT, Int32{0}},
        {LAYER_USE, true},
        {LAYER_MODE, Int32{0}},
        {LAYER_DENSITY, 1.0},
        {LAYER_SEED, 25.87},
        {LAYER_SCALE, 0.5},
        {LAYER_NO_SIZE_VARIATION, false},
        {LAYER_MASK, host::Link{}},
        {LAYER_ROTATE, 0.0},
        {LAYER_STAR_SIZE, 0.5},
        {LAYER_STAR_X, 0.0},
        {LAYER_STAR_Y, 0.0},
        {LAYER_SUNSPOTS_EXTENT, 0.0},
        {LAYER_SUNSPOTS_SCALE, 1.0},
        {LAYER_SUNSPOTS_SEED, Int32{3579}},
        {LAYER_COLOR_MODE, Int32{0}},
        {LAYER_COLOR, host::Color{0.9, 0.69, 0.25}},
        {LAYER_HUE_SHIFT, 0.0},
        {LAYER_BRIGHTNESS, 1.0},
        {LAYER_GLOW, 0.0},
        {LAYER_SHOW_FLARES, Int32{2}},
        {LAYER_FLARE_TYPE, Int32{1}},
        {LAYER_FLARE_ROTATION, 0.0},
        {LAYER_FLARE_WIDTH, 0.75},
        {LAYER_FLARE_LENGTH, 0.25},
        {LAYER_STAR_COUNT, 6000.0},
        {LAYER_COUNT_SLOPE, 1.5},
        {LAYER_BRIGHT_MAGNITUDE, -1.5},
        {LAYER_FAINT_MAGNITUDE, 6.5},
        {LAYER_WHITE_POINT, 6500.0},
        {LAYER_STAR_SATURATION, 1.0},
        {LAYER_BRIGHT_HOT_BIAS, 0.8},
        {LAYER_CORE_WIDTH, 0.6},
        {LAYER_HALO_WIDTH, 4.0},
        {LAYER_HALO_SHARE, 0.04},
        {LAYER_SPIKE_COUNT, Int32{0}},
        {LAYER_SPIKE_ANGLE, 45.0},
        {LAYER_SPIKE_LENGTH, 40.0},
        {LAYER_OPEN_CLUSTERS, 30.0},
        {LAYER_OPEN_MEMBERS, 80.0},
        {LAYER_OPEN_RADIUS, 0.6},
        {LAYER_GLOBULAR_CLUSTERS, 6.0},
        {LAYER_GLOBULAR_MEMBERS, 300.0},
        {LAYER_GLOBULAR_RADIUS, 0.15},
        {GRADE_BRIGHTNESS, 0.0},
        {GRADE_CONTRAST, 0.0},
        {GRADE_SATURATION, 0.0},
        {GRADE_GAMMA, 1.0},
        {MATERIAL_SWITCH, true},
        {ASPECT_MODE, Int32{0}},
        {ASPECT_RATIO, 1.0},
        {SKY_SPHERE, false},
        {SKY_ROTATION, 0.0},
    };
    for (const auto& [id, value] : expected) {
        const host::Value* stored = data.find(id);
        // Stops the test here, since the next line reads through the pointer.
        ASSERT_NE(stored, nullptr) << id;
        EXPECT_TRUE(*stored == value) << id; // same type and value
    }
    // Two gradients besides; no extra layer holds anything.
    EXPECT_EQ(data.size(), expected.size() + 2);

    const host::Gradient* background = gradientAt(data, BACKGROUND_GRADIENT);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->setting(host::GRADIENT_MODE), 0);
    EXPECT_EQ(background->knots(),
              (std::vector<host::GradientKnot>{{host::Color{0, 0, 0}, 1.0, 0.0, 0.5, 0, 2}}));

    // The first knot repeats the default of LAYER_COLOR in the table above (0.9, 0.69, 0.25).
    const host::Gradient* stars = gradientAt(data, LAYER_COLOR_GRADIENT);
    ASSERT_NE(stars, nullptr);
    EXPECT_EQ(stars->setting(host::GRADIENT_MODE), 0);
    EXPECT_EQ(stars->knots(),
              (std::vector<host::GradientKnot>{{host::Color{0.9, 0.69, 0.25}, 1.0, 0.8, 0.5, 0, 2},
                                               {host::Color{0.25, 0.76, 1.0}, 1.0, 1.0, 0.5, 0, 2}}));
}

TEST(InstanceDefaults, TheUpdateMessageComesAfterEveryWrite) {
    // A shader node that notes how many parameters it holds when a message arrives.
    struct NotingShader : host::BaseShader {
        NotingShader() : BaseShader(NIGHTDUST_TYPE, std::make_unique<StarShader>()) {}
        bool sendMessage(Int32 type, void* data) override {
            // The parameter `data` hides the member function of that name, hence `this->`. The
            // size is noted before the message is passed on, so it shows the container as it was
            // on arrival.
            parametersAtMessage.push_back(this->data().size());
            return BaseShader::sendMessage(type, data);
        }
        std::vector<std::size_t> parametersAtMessage;
    };
    NotingShader shader;
    EXPECT_TRUE(shader.shaderData()->initDefaults(&shader));
    EXPECT_EQ(shader.messageLog(), std::vector<Int32>{host::msg::UPDATE});
    // One entry means one message, and its equality with the final size means that no parameter
    // was added afterwards: a later addition would make the final size larger than the noted one.
    EXPECT_EQ(shader.parametersAtMessage, std::vector<std::size_t>{shader.data().size()});
}

TEST(InstanceDefaults, WithoutAGradientTheGradientParametersStayUnwritten) {
    GradientFailure failure;
    host::BaseShader shader(NIGHTDUST_TYPE, std::make_unique<StarShader>());
    // A gradient that can't be made doesn't fail the instance: the result is still true, and the
    // other parameters, such as GRADE_GAMMA, are written.
    EXPECT_TRUE(shader.shaderData()->initDefaults(&shader));
    EXPECT_FALSE(shader.data().contains(BACKGROUND_GRADIENT));
    EXPECT_FALSE(shader.data().contains(LAYER_COLOR_GRADIENT));
    EXPECT_TRUE(shader.data().contains(GRADE_GAMMA));
    // Asked for on its own, the same gradient reports its failure as false.
    EXPECT_FALSE(writeDefaultValue(shader.data(), 30069, layerParameter(LAYER_COLOR_GRADIENT)));
}

TEST(InstanceDefaults, TheDefaultStarGradientCanBeWrittenUnderAnyId) {
    host::SettingsContainer data;
    // The id says where to write, the parameter description what to write. The layer 0 description
    // can therefore serve another id, and the two knots of its default gradient arrive there.
    EXPECT_TRUE(writeDefaultValue(data, 30119, layerParameter(LAYER_COLOR_GRADIENT)));
    const host::Gradient* gradient = gradientAt(data, 30119);
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->knots().size(), 2u);
}

TEST(InstanceDefaults, AllocationMakesAFreshShader) {
    // allocate hands over a raw pointer, which the unique_ptr takes charge of; `star` below only
    // borrows it.
    std::unique_ptr<host::ShaderData> shader(StarShader::allocate());
    ASSERT_NE(shader, nullptr);
    auto* star = dynamic_cast<StarShader*>(shader.get());
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->layerSeedTable()[0], 45.32);
    EXPECT_EQ(star->layerSeedTable()[9], 7.91);
    EXPECT_EQ(star->snapshot().settings.count(), 0);
    // A capacity of 0 shows that allocation reserves no layer records.
    EXPECT_EQ(star->snapshot().settings.capacity(), 0);
}
