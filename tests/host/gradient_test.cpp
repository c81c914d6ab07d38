/*
 * Follows gradients from inserted knots to sampled colours. Most tests build a Gradient, insert
 * knots in some order and sample it through sampleAt, which prepares render data and looks one
 * position up; the rest compare insertion order with sorted order, make creation or preparation
 * fail, and compare copies. The failure hooks are switches that stay on until reset, so they are
 * set through HookGuard. Render data views the gradient's sorted knots and must not outlive it.
 */
#include <host/nodes/gradient.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

using host::Color;
using host::Gradient;
using host::GradientKnot;
using host::GradientRenderData;
using host::RenderInitRecord;

GradientKnot knot(double position, Color color, host::Int32 interpolation = host::interpolation::LINEAR,
                  double bias = 0.5, double brightness = 1.0) {
    return {color, brightness, position, bias, 0, interpolation};
}

// Samples a gradient the way the render path does: prepare, then look up.
Color sampleAt(const Gradient& gradient, double position) {
    const std::optional<GradientRenderData> data = host::prepareRenderData(&gradient, RenderInitRecord{});
    // ASSERT_TRUE returns without a value and cannot stand in a function that returns a Color.
    // After a failed preparation the colour (-1, -1, -1) lets the caller's comparison fail as
    // well.
    EXPECT_TRUE(data.has_value());
    return data ? host::calcGradientPixel(*data, position) : Color{-1, -1, -1};
}

void expectColorNear(const Color& actual, const Color& expected) {
    EXPECT_NEAR(actual.r, expected.r, 1e-12);
    EXPECT_NEAR(actual.g, expected.g, 1e-12);
    EXPECT_NEAR(actual.b, expected.b, 1e-12);
}

constexpr Color BLACK{0, 0, 0};
constexpr Color WHITE{1, 1, 1};
constexpr Color RED{1, 0, 0};
constexpr Color BLUE{0, 0, 1};

TEST(Gradient, OutsideTheKnotsTakesTheEndKnotTimesBrightness) {
    // Unequal brightness tells the order of the steps: at 0.4, scaling each knot first gives red
    // 0.5 × 2 = 1, while blending colours first and scaling by the mean brightness 1.25 would give
    // 0.625.
    Gradient gradient;
    gradient.insertKnot(knot(0.2, RED, host::interpolation::LINEAR, 0.5, 2.0));
    gradient.insertKnot(knot(0.6, BLUE, host::interpolation::LINEAR, 0.5, 0.5));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double position;
        Color expected;
    } cases[] = {
        {0.0, {2, 0, 0}},   {0.2, {2, 0, 0}},   {-5.0, {2, 0, 0}},   {nan, {2, 0, 0}}, {0.6, {0, 0, 0.5}},
        {1.0, {0, 0, 0.5}}, {7.0, {0, 0, 0.5}}, {0.4, {1, 0, 0.25}}, // halfway: both colours times their
                                                                     // brightness, blended
    };
    for (const auto& c : cases)
        expectColorNear(sampleAt(gradient, c.position), c.expected);
}

TEST(Gradient, InterpolationCodesShapeTheBlend) {
    const struct {
        host::Int32 code;
        double weight; // share of the right knot at a quarter of the way
    } cases[] = {
        {host::interpolation::SMOOTH, 0.25 * 0.25 * (3 - 2 * 0.25)},
        {host::interpolation::LINEAR, 0.25},
        {host::interpolation::LINEAR_ALT, 0.25},
        {host::interpolation::STEP, 0.0},
        {0, 0.25},
        {99, 0.25},
    };
    for (const auto& c : cases) {
        Gradient gradient;
        gradient.insertKnot(knot(0.0, BLACK, c.code));
        gradient.insertKnot(knot(1.0, WHITE, c.code));
        // From black to white the red channel equals the right knot's weight. At 0.25 SMOOTH gives
        // 0.0625 × 2.5 = 0.15625, and the codes 0 and 99 blend linearly.
        const Color at = sampleAt(gradient, 0.25);
        EXPECT_NEAR(at.r, c.weight, 1e-15) << "code " << c.code;
    }
}

TEST(Gradient, LeftKnotDecidesInterpolationAndBias) {
    Gradient gradient;
    gradient.insertKnot(knot(0.0, BLACK, host::interpolation::LINEAR, 0.25));
    gradient.insertKnot(knot(0.5, WHITE, host::interpolation::STEP));
    gradient.insertKnot(knot(1.0, BLACK, host::interpolation::LINEAR));
    // Bias 0.25 moves the middle of the blend to a quarter of the way.
    EXPECT_NEAR(sampleAt(gradient, 0.125).r, 0.5, 1e-12);
    // Halfway through the first segment t is 0.5 and the exponent log 0.5 / log 0.25 is 0.5, so
    // the result is about 0.707. At 0.125, t is 0.25 and the same exponent gives 0.5.
    EXPECT_NEAR(sampleAt(gradient, 0.25).r, std::pow(0.5, std::log(0.5) / std::log(0.25)), 1e-12);
    // Right of the middle knot its step holds its colour up to the last knot.
    EXPECT_EQ(sampleAt(gradient, 0.99).r, 1.0);
    EXPECT_EQ(sampleAt(gradient, 1.0).r, 0.0);
}

TEST(Gradient, BiasOutsideTheOpenRangeOrAtHalfIsIgnored) {
    // The exponent needs a bias strictly between 0 and 1: log 1 is 0 and would be divided by, and
    // a negative bias has no real logarithm. At 0.5 the exponent is 1. All of these must leave
    // 0.25 exactly as it is.
    for (double bias : {0.5, 0.0, 1.0, -0.3, 1.5, std::numeric_limits<double>::quiet_NaN()}) {
        Gradient gradient;
        gradient.insertKnot(knot(0.0, BLACK, host::interpolation::LINEAR, bias));
        gradient.insertKnot(knot(1.0, WHITE));
        EXPECT_EQ(sampleAt(gradient, 0.25).r, 0.25) << "bias " << bias;
    }
}

TEST(Gradient, UnsortedInsertionIsSortedStably) {
    Gradient gradient;
    // insertKnot returns the knot's index in insertion order, not its sorted place: the knot at
    // 0.0 gets 2 although it sorts first.
    EXPECT_EQ(gradient.insertKnot(knot(1.0, WHITE)), 0);
    EXPECT_EQ(gradient.insertKnot(knot(0.5, RED)), 1);
    EXPECT_EQ(gradient.insertKnot(knot(0.0, BLACK)), 2);
    EXPECT_EQ(gradient.insertKnot(knot(0.5, BLUE)), 3);

    ASSERT_EQ(gradient.knots().size(), 4u);
    EXPECT_EQ(gradient.knots()[0].color, WHITE); // insertion order kept
    const auto& sorted = gradient.sortedKnots();
    ASSERT_EQ(sorted.size(), 4u);
    EXPECT_EQ(sorted[0].color, BLACK);
    EXPECT_EQ(sorted[1].color, RED); // equal positions: first inserted first
    EXPECT_EQ(sorted[2].color, BLUE);
    EXPECT_EQ(sorted[3].color, WHITE);

    // Two knots at one position make a hard edge: red below it, blue from it on.
    expectColorNear(sampleAt(gradient, 0.25), {0.5, 0, 0});
    expectColorNear(sampleAt(gradient, 0.5), BLUE);
    expectColorNear(sampleAt(gradient, 0.75), {0.5, 0.5, 1});
}

TEST(Gradient, NanKnotPositionSortsAsZero) {
    Gradient gradient;
    gradient.insertKnot(knot(1.0, WHITE));
    // A NaN compares false with each number and would break the order a sort relies on, so the
    // sorted knots carry 0.0 in its place.
    gradient.insertKnot(knot(std::numeric_limits<double>::quiet_NaN(), BLACK));
    EXPECT_EQ(gradient.sortedKnots().front().color, BLACK);
    EXPECT_EQ(gradient.sortedKnots().front().position, 0.0);
    expectColorNear(sampleAt(gradient, 0.5), {0.5, 0.5, 0.5});
}

TEST(Gradient, InfiniteKnotPositionsGiveFiniteColours) {
    const double inf = std::numeric_limits<double>::infinity();
    Gradient gradient;
    gradient.insertKnot(knot(-inf, RED));
    gradient.insertKnot(knot(inf, BLUE));
    // Taking (p - left) / (right - left) with these knots would give inf / inf, a NaN. The test
    // asks only for finite channels, not for a certain colour.
    const Color at = sampleAt(gradient, 0.5);
    EXPECT_TRUE(std::isfinite(at.r) && std::isfinite(at.g) && std::isfinite(at.b));
}

TEST(Gradient, EmptyOrNullGradientSamplesBlack) {
    Gradient empty;
    EXPECT_EQ(sampleAt(empty, 0.5), BLACK);

    const std::optional<GradientRenderData> none = host::prepareRenderData(nullptr, RenderInitRecord{});
    // No gradient still counts as prepared, with no knots; an optional without a value is what a
    // failed preparation gives.
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
    EXPECT_EQ(host::calcGradientPixel(*none, 0.5), BLACK);
}

TEST(Gradient, RenderDataViewsTheSortedKnots) {
    Gradient gradient;
    gradient.insertKnot(knot(0.7, WHITE));
    gradient.insertKnot(knot(0.3, BLACK));
    const auto data = host::prepareRenderData(&gradient, RenderInitRecord{});
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->knots.data(), gradient.sortedKnots().data());
    EXPECT_EQ(data->knots.size(), 2u);
}

// Resets a testing hook however the test ends.
struct HookGuard {
    void (*set)(bool);
    explicit HookGuard(void (*hook)(bool)) : set(hook) { set(true); }
    // Resets to false rather than to the earlier value, so guards on one hook must not be nested:
    // the inner one would switch it off for the outer one too.
    ~HookGuard() { set(false); }
};

TEST(Gradient, FailureHooks) {
    {
        const HookGuard guard(host::testing::failGradientMake);
        EXPECT_EQ(Gradient::make(), nullptr);
    }
    Gradient* made = Gradient::make();
    ASSERT_NE(made, nullptr);
    Gradient::release(made);
    EXPECT_EQ(made, nullptr);

    Gradient gradient;
    gradient.insertKnot(knot(0.0, WHITE));
    {
        const HookGuard guard(host::testing::failGradientPreparation);
        EXPECT_FALSE(host::prepareRenderData(&gradient, RenderInitRecord{}).has_value());
        // Even a null gradient, which otherwise prepares as empty data, fails while the hook is
        // on.
        EXPECT_FALSE(host::prepareRenderData(nullptr, RenderInitRecord{}).has_value());
    }
    EXPECT_TRUE(host::prepareRenderData(&gradient, RenderInitRecord{}).has_value());
}

TEST(Gradient, CloneIsEqualAndIndependent) {
    Gradient gradient;
    gradient.setSetting(host::GRADIENT_MODE, 0);
    gradient.insertKnot(knot(0.8, {0.9, 0.69, 0.25}, host::interpolation::SMOOTH));
    gradient.insertKnot(knot(1.0, {0.25, 0.76, 1.0}, host::interpolation::SMOOTH));

    const std::unique_ptr<host::CustomData> copy = gradient.clone();
    EXPECT_EQ(copy->customDataType(), host::CUSTOMDATATYPE_GRADIENT);
    EXPECT_TRUE(gradient.equals(*copy));
    EXPECT_TRUE(copy->equals(gradient));

    auto& copied = static_cast<Gradient&>(*copy);
    copied.insertKnot(knot(0.0, BLACK));
    EXPECT_FALSE(gradient.equals(copied));
    EXPECT_EQ(gradient.knots().size(), 2u);

    Gradient otherMode = gradient;
    // Knots stay the same here, so the mode alone must make the two unequal.
    otherMode.setSetting(host::GRADIENT_MODE, 1);
    EXPECT_EQ(otherMode.setting(host::GRADIENT_MODE), 1);
    EXPECT_FALSE(gradient.equals(otherMode));
}

} // namespace
