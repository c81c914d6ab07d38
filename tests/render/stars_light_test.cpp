// A `stars` layer's light at a sample, through the geometry's cells and the sample's footprint.

#include "render/stars/stars_light.h"

#include <gtest/gtest.h>

namespace {

using namespace nightdust::stars;

// A plan with no stars of its own but one bright star at texture point (u, v) of the flat texture.
StarsPlan planWithOneStar(double u, double v) {
    StarPopulationSettings settings;
    settings.brightness.count = 0.0;
    settings.clusters.openCount = 0.0;
    settings.clusters.globularCount = 0.0;
    StarsPlan plan = makeStarsPlan(settings, 7, 1.0, false);
    EXPECT_EQ(plan.flatCells, 1);
    CellMember star{u, v, 0.0, 100.0, 5800.0, 0.5, {1.0, 1.0, 1.0}, {}, 0.0};
    star.reach = lightReach(plan.image, star.light, 0.0, REACH_FLOOR);
    plan.members.first = {0, 1};
    plan.members.members = {star};
    plan.brightestLight = star.light;
    return plan;
}

double lightAt(const StarsPlan& plan, double u, double v, const host::SampleFootprint* footprint) {
    FlatStarFrame frame;
    frame.cells = plan.flatCells;
    frame.u = u;
    frame.v = v;
    const SampleWindow window = flatWindow(frame, footprint);
    return starsLightIn(plan, frame, window, [](const PlacedStar&, double) { return true; }).g;
}

// A star exactly on the corner of four pixels gives each the same light, and together the light of
// its image inside their square.
TEST(StarsLight, AStarOnAPixelCornerGivesItsFourPixelsTheSameLight) {
    const StarsPlan plan = planWithOneStar(0.5, 0.5);
    const host::SampleFootprint pixel{1.0 / 1024.0, 1.0 / 512.0, 0.0, 1};
    double corners[4];
    for (int k = 0; k < 4; ++k)
        corners[k] = lightAt(plan, (511.5 + k % 2) / 1024.0, (255.5 + k / 2) / 512.0, &pixel);
    for (int k = 1; k < 4; ++k)
        EXPECT_EQ(corners[k], corners[0]) << k;
    // A pixel of a 1024 x 512 texture is sixteen reference pixels.
    const double inSquare = lightFractionInBox(plan.image, 0.0, PixelBox{-1.0, -1.0, 1.0, 1.0});
    EXPECT_NEAR(4.0 * corners[0] * 16.0, 100.0 * inSquare, 1e-9);
}

// Sub-samples share a pixel's light: a 2 x 2 grid of quarter footprints over a pixel averages to the
// pixel's light of one sample, wherever the star lies in it.
TEST(StarsLight, SubSamplesOfAPixelAverageToThePixelsLight) {
    const host::SampleFootprint whole{1.0 / 1024.0, 1.0 / 512.0, 0.0, 1};
    const host::SampleFootprint quarter{0.5 / 1024.0, 0.5 / 512.0, 0.0, 2};
    for (const auto& [du, dv] : {std::pair{0.5, 0.5}, std::pair{0.1, 0.8}, std::pair{0.97, 0.03}}) {
        const StarsPlan plan = planWithOneStar((300.0 + du) / 1024.0, (200.0 + dv) / 512.0);
        const double one = lightAt(plan, 300.5 / 1024.0, 200.5 / 512.0, &whole);
        double mean = 0.0;
        for (int k = 0; k < 4; ++k)
            mean += 0.25 * lightAt(plan, (300.25 + 0.5 * (k % 2)) / 1024.0, (200.25 + 0.5 * (k / 2)) / 512.0,
                                   &quarter);
        EXPECT_NEAR(mean, one, 1e-9 * one) << du << "," << dv;
        EXPECT_GT(one, 0.1);
    }
}

} // namespace
