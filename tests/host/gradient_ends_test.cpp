/*
 * Checks where a gradient turns constant: at or below the low end each tested position must give
 * one colour, at or above the high end another. Knots go into a Gradient, are prepared as render
 * data, and the ends are computed from that data. Expected ends come first from a table, then
 * their claims are compared with calcGradientPixel on random gradients. The render data views the
 * gradient's own knots, so a test must keep the gradient alive while it uses the data.
 */
#include <host/nodes/gradient.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using host::Color;
using host::GradientKnot;

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

// Compares bytes rather than values, so 0.0 and -0.0 count as different and a NaN matches a NaN
// with the same bits.
bool sameBits(Color a, Color b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

host::GradientRenderData prepared(const host::Gradient& gradient) {
    return *host::prepareRenderData(&gradient, host::RenderInitRecord{});
}

host::Gradient gradientAt(std::initializer_list<double> positions) {
    host::Gradient gradient;
    // Red rises by 0.2 a knot while green falls by as much, so of two knots the first holds both
    // the smallest red and the largest green.
    double shade = 0.1;
    for (const double position : positions) {
        gradient.insertKnot(GradientKnot{Color{shade, 1.0 - shade, 0.5}, 2.0, position, 0.5, 0, 2});
        shade += 0.2;
    }
    return gradient;
}

} // namespace

TEST(GradientEnds, EndsOfCommonGradients) {
    struct Case {
        std::vector<double> positions;
        double lowEnd;
        double highEnd;
    };
    // NaN means that no position reaches the end, as p <= NaN and p >= NaN are both false. The
    // table fits a lookup that holds positions to 0..1 and tries the first knot first: with {0.5,
    // 0.5}, 0.5 itself belongs to the low end and the high end begins one double above it.
    const Case cases[] = {
        {{0.8, 1.0}, 0.8, 1.0},
        {{0.0}, 0.0, std::nextafter(0.0, 1.0)},
        {{0.0, 0.5, 1.0}, 0.0, 1.0},
        {{-0.5, 0.5}, std::nan(""), 0.5},   // no position answers the first knot
        {{0.2, 1.5}, 0.2, std::nan("")},    // nor the last one
        {{1.0, 2.0}, INF, std::nan("")},    // every position answers the first knot
        {{-2.0, -1.0}, std::nan(""), -INF}, // every position answers the last knot
        {{0.5, 0.5}, 0.5, std::nextafter(0.5, 1.0)},
        {{1.0}, INF, std::nan("")},
    };
    for (const Case& c : cases) {
        host::Gradient gradient;
        for (const double p : c.positions)
            gradient.insertKnot(GradientKnot{Color{p, 0, 0}, 1.0, p, 0.5, 0, 2});
        const host::GradientEnds ends = host::gradientEnds(prepared(gradient));
        // NaN is unequal to itself, so EXPECT_EQ could not confirm an expected NaN.
        if (std::isnan(c.lowEnd))
            EXPECT_TRUE(std::isnan(ends.lowEnd)) << c.positions.front();
        else
            EXPECT_EQ(ends.lowEnd, c.lowEnd) << c.positions.front();
        if (std::isnan(c.highEnd))
            EXPECT_TRUE(std::isnan(ends.highEnd)) << c.positions.front();
        else
            EXPECT_EQ(ends.highEnd, c.highEnd) << c.positions.front();
    }
    const host::GradientEnds empty = host::gradientEnds(host::GradientRenderData{});
    EXPECT_EQ(empty.lowEnd, INF);
    EXPECT_EQ(empty.low, Color{});
}

// The ends' promise checked against calcGradientPixel itself, on random knots and positions at and
// around every knot.
TEST(GradientEnds, EveryPositionBeyondAnEndAnswersItsColour) {
    std::mt19937_64 engine(42);
    std::uniform_real_distribution<double> unit(-0.3, 1.3);
    const double special[] = {0.0, -0.0, 1.0, 0.5, -INF, INF, 1e-300, -1e-300};
    int claimed = 0;
    for (int g = 0; g < 500; ++g) {
        host::Gradient gradient;
        const int knots = std::uniform_int_distribution<int>(1, 4)(engine);
        for (int k = 0; k < knots; ++k) {
            // About one knot in five takes a special position, which brings up duplicate,
            // signed-zero and infinite knots.
            const double position = engine() % 5 == 0 ? special[engine() % 8] : unit(engine);
            gradient.insertKnot(GradientKnot{Color{unit(engine), unit(engine), unit(engine)}, unit(engine),
                                             position, 0.5, 0, 2});
        }
        const host::GradientRenderData data = prepared(gradient);
        const host::GradientEnds ends = host::gradientEnds(data);
        std::vector<double> positions(std::begin(special), std::end(special));
        for (const GradientKnot& k : data.knots)
            for (const double p :
                 {k.position, std::nextafter(k.position, -INF), std::nextafter(k.position, INF)})
                positions.push_back(p);
        for (int i = 0; i < 20; ++i)
            positions.push_back(unit(engine));
        for (const double p : positions) {
            const Color answer = host::calcGradientPixel(data, p);
            if (p <= ends.lowEnd) {
                ++claimed;
                EXPECT_TRUE(sameBits(answer, ends.low)) << "gradient " << g << " at " << p;
            }
            if (p >= ends.highEnd) {
                ++claimed;
                EXPECT_TRUE(sameBits(answer, ends.high)) << "gradient " << g << " at " << p;
            }
        }
    }
    // Ends that claimed nothing would pass the checks above. Each gradient tries 31 to 40
    // positions, 15,500 to 20,000 in all, and more than 5000 claims must come of them.
    EXPECT_GT(claimed, 5000);
}

TEST(GradientChannelRange, SpansTheKnotColoursTimesBrightness) {
    const host::Gradient gradient = gradientAt({0.0, 1.0}); // (0.1, 0.9, 0.5) and (0.3, 0.7, 0.5), × 2
    const host::GradientChannelRange range = host::gradientChannelRange(prepared(gradient));
    EXPECT_EQ(range.lowest, 0.1 * 2.0);
    EXPECT_EQ(range.highest, (1.0 - 0.1) * 2.0);

    const host::GradientChannelRange none = host::gradientChannelRange(host::GradientRenderData{});
    EXPECT_EQ(none.lowest, 0.0);
    EXPECT_EQ(none.highest, 0.0);

    host::Gradient withNaN;
    // One NaN channel must turn both bounds into NaN; a plain smaller-or-larger comparison could
    // pass over it.
    withNaN.insertKnot(GradientKnot{Color{0.2, std::nan(""), 0.1}, 1.0, 0.0, 0.5, 0, 2});
    const host::GradientChannelRange nan = host::gradientChannelRange(prepared(withNaN));
    EXPECT_TRUE(std::isnan(nan.lowest));
    EXPECT_TRUE(std::isnan(nan.highest));
}
