#include "render/star_population/point_spread.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace nightdust::stars;

namespace {

PointSpreadSettings withSpikes(int count, double angle) {
    PointSpreadSettings settings;
    settings.spikes.count = count;
    settings.spikes.angle = angle;
    return settings;
}

// The sum of the star's shares over an n x n tiling of square boxes of the given width whose lower
// left corner is at (left, bottom), every edge computed once so neighbours share it bit for bit.
double tiledShare(const StarImage& image, double spikeLength, double left, double bottom, double width,
                  int n) {
    double sum = 0.0;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const PixelBox box{left + i * width, bottom + j * width, left + (i + 1) * width,
                               bottom + (j + 1) * width};
            sum += lightFractionInBox(image, spikeLength, box);
        }
    }
    return sum;
}

// Light is conserved whatever the footprint, from a tenth of the core's width to a hundred cores:
// tiles covering a region hold what the region holds, and tiles covering the star's whole extent
// (halo and spikes included) hold all its light. With and without spikes, on and off the grid.
TEST(PointSpread, FootprintsThatTileThePlaneShareOutTheWholeLight) {
    struct Case {
        const char* name;
        double footprint;    // in core widths
        double starX, starY; // the star's offset from a tile corner, in tiles
        int spikes;
        double spikeAngle;
    };
    const Case cases[] = {
        {"tenth of a star", 0.1, 0.37, 0.81, 0, 0.0}, {"tenth, spiked", 0.1, 0.37, 0.81, 4, 30.0},
        {"one star", 1.0, 0.5, 0.25, 6, 0.0},         {"ten stars", 10.0, 0.13, 0.71, 4, 45.0},
        {"hundred stars", 100.0, 0.5, 0.5, 0, 0.0},   {"hundred, spiked", 100.0, 0.02, 0.97, 4, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PointSpreadSettings settings = withSpikes(c.spikes, c.spikeAngle);
        const StarImage image = prepareStarImage(settings);
        const double spikeLength = spikeLengthOf(settings.spikes, -1.0);
        const double width = c.footprint * settings.coreWidth;
        // A region of 24 x 24 tiles around the star against the region as one box.
        const double left = -(12.0 + c.starX) * width;
        const double bottom = -(12.0 + c.starY) * width;
        const double region = lightFractionInBox(image, spikeLength,
                                                 {left, bottom, left + 24.0 * width, bottom + 24.0 * width});
        EXPECT_NEAR(tiledShare(image, spikeLength, left, bottom, width, 24), region, 1e-13);
        // Tiles over the star's whole extent; for the smallest tiles that would be a million boxes, and
        // the region above already shows they add up.
        const double reach = std::max({10.0 * settings.haloWidth, spikeLength, width});
        const int n = 2 * static_cast<int>(std::ceil(reach / width)) + 1;
        const double wholeLeft = -(0.5 * (n - 1) + c.starX) * width;
        const double wholeBottom = -(0.5 * (n - 1) + c.starY) * width;
        if (n <= 401) {
            EXPECT_NEAR(tiledShare(image, spikeLength, wholeLeft, wholeBottom, width, n), 1.0, 1e-12);
        }
    }
}

// A star exactly on the corner of four pixels puts a quarter of its light in each; exactly on an edge,
// half either side. Spikes along the edges go to one side only, never to both.
TEST(PointSpread, StarOnACornerOrEdgeSplitsExactly) {
    const StarImage plain = prepareStarImage({});
    const double quarters[] = {lightFractionInBox(plain, 0.0, {0.0, 0.0, 1.0, 1.0}),
                               lightFractionInBox(plain, 0.0, {-1.0, 0.0, 0.0, 1.0}),
                               lightFractionInBox(plain, 0.0, {-1.0, -1.0, 0.0, 0.0}),
                               lightFractionInBox(plain, 0.0, {0.0, -1.0, 1.0, 0.0})};
    for (double quarter : quarters)
        EXPECT_EQ(quarter, quarters[0]);
    EXPECT_EQ(lightFractionInBox(plain, 0.0, {0.0, -50.0, 50.0, 50.0}),
              lightFractionInBox(plain, 0.0, {-50.0, -50.0, 0.0, 50.0}));
    EXPECT_NEAR(lightFractionInBox(plain, 0.0, {0.0, -50.0, 50.0, 50.0}), 0.5, 1e-15);

    const PointSpreadSettings crossSettings = withSpikes(4, 0.0);
    const StarImage cross = prepareStarImage(crossSettings);
    const double length = 20.0;
    double sum = 0.0;
    for (double x0 : {-30.0, 0.0})
        for (double y0 : {-30.0, 0.0})
            sum += lightFractionInBox(cross, length, {x0, y0, x0 + 30.0, y0 + 30.0});
    EXPECT_NEAR(sum, 1.0, 1e-13);
}

// The spikes' light lies along them and tapers: a box on a spike beyond the core holds more near the
// star than far out, a box between spikes none of it, and a brighter star's spikes reach further.
TEST(PointSpread, SpikesLieAlongTheirDirectionsAndTaper) {
    const PointSpreadSettings settings = withSpikes(4, 0.0);
    const StarImage image = prepareStarImage(settings);
    const StarImage noSpikes = prepareStarImage({});
    const double length = spikeLengthOf(settings.spikes, 0.0);
    EXPECT_EQ(length, settings.spikes.lengthAtMagnitudeZero);
    EXPECT_NEAR(spikeLengthOf(settings.spikes, -5.0), 10.0 * length, 1e-12);

    const auto spikeLight = [&](PixelBox box) {
        return lightFractionInBox(image, length, box) -
               lightFractionInBox(noSpikes, length, box) * image.coreShare / noSpikes.coreShare;
    };
    const double near = spikeLight({9.5, -0.5, 10.5, 0.5});
    const double far = spikeLight({29.5, -0.5, 30.5, 0.5});
    EXPECT_GT(near, far);
    EXPECT_GT(far, 0.0);
    // One pixel of a spike 40 long at 10 holds 1/4 of the spikes' share times 2 (1 - 10/40) / 40.
    EXPECT_NEAR(near, settings.spikes.share / 4.0 * 2.0 * 0.75 / 40.0, 1e-4);
    EXPECT_EQ(spikeFractionInBox(image.spikes, length, {9.5, 9.5, 10.5, 10.5}), 0.0);
    EXPECT_EQ(spikeFractionInBox(image.spikes, length, {length + 1.0, -0.5, length + 2.0, 0.5}), 0.0);
}

// Beyond its reach no pixel holds more than the floor of a star's light, along the axes, the
// diagonals and the spikes; brighter stars reach further, and a faint enough one not at all.
TEST(PointSpread, NoPixelBeyondTheReachHoldsMoreThanTheFloor) {
    for (int spikes : {0, 4}) {
        const PointSpreadSettings settings = withSpikes(spikes, 0.0);
        const StarImage image = prepareStarImage(settings);
        double previous = 0.0;
        for (double magnitude : {6.5, 3.0, 0.0, -1.5}) {
            SCOPED_TRACE(testing::Message() << spikes << " spikes, magnitude " << magnitude);
            const double light = 100.0 * std::pow(10.0, -0.4 * magnitude);
            const double length = spikeLengthOf(settings.spikes, magnitude);
            const double floor = 1e-3;
            const double reach = lightReach(image, light, length, floor);
            EXPECT_GT(reach, previous);
            previous = reach;
            for (double r = reach; r < reach + 60.0; r += 0.37) {
                for (double direction : {0.0, 0.7071067811865476}) {
                    const double x = direction == 0.0 ? r : r * direction;
                    const double y = direction == 0.0 ? 0.0 : r * direction;
                    ASSERT_LE(light * lightFractionInBox(image, length, boxAround(x, y, 1.0, 1.0)), floor)
                        << r;
                }
            }
            // Not much further than needed: within the reach, less two pixels, a pixel on the axis
            // still holds more than a thousandth of the floor.
            if (reach > 3.0) {
                EXPECT_GT(light * lightFractionInBox(image, length, boxAround(reach - 2.0, 0.0, 1.0, 1.0)),
                          floor * 1e-3);
            }
        }
    }
    EXPECT_EQ(lightReach(prepareStarImage({}), 1e-6, 0.0, 1e-3), 1.0);
}

// Without a footprint each sample integrates a box of the image's own width: point samples on a grid
// of that spacing add up to the whole light wherever the grid lies, the centre is the brightest, and
// a narrower own width gives a sharper peak.
TEST(PointSpread, WithoutAFootprintSamplesUseAWidthOfTheirOwn) {
    PointSpreadSettings settings;
    const StarImage image = prepareStarImage(settings);
    for (double offset : {0.0, 0.3, 0.5}) {
        SCOPED_TRACE(offset);
        double sum = 0.0;
        for (int j = -60; j <= 60; ++j)
            for (int i = -60; i <= 60; ++i)
                sum += pointSampleDensity(image, 0.0, i + offset, j + offset);
        EXPECT_NEAR(sum, 1.0, 1e-12);
    }
    EXPECT_GT(pointSampleDensity(image, 0.0, 0.0, 0.0), pointSampleDensity(image, 0.0, 0.2, 0.0));
    settings.ownWidth = 0.25;
    EXPECT_GT(pointSampleDensity(prepareStarImage(settings), 0.0, 0.0, 0.0),
              pointSampleDensity(image, 0.0, 0.0, 0.0));
}

// The default image: a third of the light in the pixel the star is centred on (enough to look sharp,
// little enough not to crawl as the star moves across pixels), a faint halo further out.
TEST(PointSpread, DefaultImageIsSharpWithAFaintHalo) {
    const StarImage image = prepareStarImage({});
    const double centre = lightFractionInBox(image, 0.0, {-0.5, -0.5, 0.5, 0.5});
    EXPECT_GT(centre, 0.3);
    EXPECT_LT(centre, 0.5);
    const double ring = lightFractionInBox(image, 0.0, {5.5, -0.5, 6.5, 0.5});
    EXPECT_GT(ring, 1e-5);
    EXPECT_LT(ring, 1e-3);
}

} // namespace
