// A `stars` layer as a person meets it through the program: the same light at every resolution, stars
// that stay where they are, a sample without a footprint, and a mask that thins stars instead of
// dimming them.

#include "app_test_support.h"

#include <app/render/display_colour.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using apptest::FloatImage;
using apptest::TempFolder;

FloatImage render(const TempFolder& folder, const std::string& scene, int width, int height, int samples) {
    apptest::writeFile(folder / "scene.json", scene);
    const auto result =
        apptest::runProgram({"render", "scene.json", "-o", "sky.pfm", "--width", std::to_string(width),
                             "--height", std::to_string(height), "--samples", std::to_string(samples),
                             "--plugins", apptest::pluginFolder().string()},
                            folder.path());
    EXPECT_EQ(result.status, 0) << result.err;
    return apptest::readPfm(folder / "sky.pfm");
}

double lightAt(const FloatImage& image, int x, int y) {
    return image.at(x, y, 0) + image.at(x, y, 1) + image.at(x, y, 2);
}

struct Peak {
    int x, y;
    double light;
};

// Pixels brighter than `floor` and than their eight neighbours (across u, wrapping).
std::vector<Peak> peaks(const FloatImage& image, double floor) {
    std::vector<Peak> found;
    for (int y = 1; y + 1 < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double c = lightAt(image, x, y);
            bool top = c > floor;
            for (int dy = -1; top && dy <= 1; ++dy)
                for (int dx = -1; top && dx <= 1; ++dx)
                    if (dx != 0 || dy != 0)
                        top = c > lightAt(image, (x + dx + image.width) % image.width, y + dy);
            if (top)
                found.push_back(Peak{x, y, c});
        }
    return found;
}

// The light of each block x block square of `image`, `scale` pixels of it to one pixel of the blocks.
std::vector<double> blockLight(const FloatImage& image, int block) {
    std::vector<double> sums;
    for (int by = 0; by + block <= image.height; by += block)
        for (int bx = 0; bx + block <= image.width; bx += block) {
            double sum = 0.0;
            for (int y = by; y < by + block; ++y)
                for (int x = bx; x < bx + block; ++x)
                    sum += lightAt(image, x, y);
            sums.push_back(sum);
        }
    return sums;
}

struct Geometry {
    const char* name;
    const char* sphere;
};

class StarsAtEveryResolution : public ::testing::TestWithParam<Geometry> {};

// A small render at one sample and a render four times as large, box-filtered in linear light, hold
// the same light in every 16 x 16 block of the small one (the big one's blocks are 64 x 64, each
// pixel a sixteenth of the area), and every bright star of the big render is within a pixel of one in
// the small. Field stars only: a cluster's members merge in the small render.
TEST_P(StarsAtEveryResolution, HoldTheSameLightPerBlockAndKeepTheirPlaces) {
    TempFolder folder;
    const std::string scene =
        std::string(R"({"sky_sphere": )") + GetParam().sphere +
        R"(, "layers": [{"mode": "stars", "count": 20000, "open_clusters": 0, "globular_clusters": 0}]})";
    const FloatImage small = render(folder, scene, 256, 128, 1);
    const FloatImage big = render(folder, scene, 1024, 512, 1);
    ASSERT_EQ(small.width, 256);
    ASSERT_EQ(big.width, 1024);

    const std::vector<double> smallBlocks = blockLight(small, 16);
    std::vector<double> bigBlocks = blockLight(big, 64);
    ASSERT_EQ(smallBlocks.size(), bigBlocks.size());
    std::vector<double> differences;
    for (std::size_t k = 0; k < smallBlocks.size(); ++k) {
        ASSERT_GT(smallBlocks[k], 0.0) << k;
        differences.push_back(std::fabs(bigBlocks[k] / 16.0 - smallBlocks[k]) / smallBlocks[k]);
    }
    std::nth_element(differences.begin(), differences.begin() + differences.size() / 2, differences.end());
    EXPECT_LT(differences[differences.size() / 2], 0.03);
    std::printf("median block difference %.4f\n", differences[differences.size() / 2]);

    const std::vector<Peak> smallPeaks = peaks(small, 0.0);
    const std::vector<Peak> bright = peaks(big, 2.0);
    ASSERT_GT(bright.size(), 10u);
    for (const Peak& star : bright) {
        // Near the poles a pixel of the small render is many stars wide around: only the middle rows.
        if (GetParam().sphere == std::string("true") && std::abs(star.y - 256) > 160)
            continue;
        const double x = (star.x + 0.5) / 4.0, y = (star.y + 0.5) / 4.0;
        const bool found = std::any_of(smallPeaks.begin(), smallPeaks.end(), [&](const Peak& p) {
            return std::fabs(p.x + 0.5 - x) <= 1.5 && std::fabs(p.y + 0.5 - y) <= 1.5;
        });
        EXPECT_TRUE(found) << "star at " << star.x << "," << star.y << " of light " << star.light;
    }
}

INSTANTIATE_TEST_SUITE_P(Geometries, StarsAtEveryResolution,
                         ::testing::Values(Geometry{"FlatTexture", "false"}, Geometry{"SkySphere", "true"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A sample without a footprint (the host application's one-by-one call) draws a star with a width of
// its own, one pixel of a 4096 x 2048 texture: on the flat texture it is what that render's pixel holds.
TEST(StarsLayer, ASampleWithoutAFootprintIsTheReferencePixel) {
    TempFolder folder;
    const std::string scene = R"({"layers": [{"mode": "stars", "count": 300, "open_clusters": 0,
                                              "globular_clusters": 0}]})";
    const FloatImage image = render(folder, scene, 4096, 2048, 1);
    const std::vector<Peak> stars = peaks(image, 1.0);
    ASSERT_GE(stars.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k)
        for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{-1, 1}}) {
            const int x = stars[k].x + dx, y = stars[k].y + dy;
            char u[64], v[64];
            std::snprintf(u, sizeof u, "%.17g", (x + 0.5) / 4096.0);
            std::snprintf(v, sizeof v, "%.17g", (y + 0.5) / 2048.0);
            const auto result = apptest::runProgram(
                {"sample", "scene.json", u, v, "--plugins", apptest::pluginFolder().string()}, folder.path());
            ASSERT_EQ(result.status, 0) << result.err;
            const host::Color c = apptest::parseSample(result.out);
            EXPECT_NEAR(nightdust::app::linearFromDisplay(c.g), image.at(x, y, 1), 1e-5 * image.at(x, y, 1))
                << x << "," << y;
        }
}

// A mask of 0.3 keeps about three stars in ten, each as bright as without the mask, instead of dimming
// every star to 0.3 of its light.
TEST(StarsLayer, AMaskThinsTheStarsItDoesNotDimThem) {
    TempFolder folder;
    const FloatImage all = render(folder, R"({"layers": [{"mode": "stars", "count": 20000}]})", 512, 256, 1);
    const FloatImage thinned = render(
        folder,
        R"({"layers": [{"mode": "stars", "count": 20000, "mask": {"shader": "color", "color": [0.3, 0.3, 0.3]}}]})",
        512, 256, 1);
    const std::vector<Peak> before = peaks(all, 0.01);
    const std::vector<Peak> after = peaks(thinned, 0.01);
    ASSERT_GT(before.size(), 300u);
    const double kept = static_cast<double>(after.size()) / static_cast<double>(before.size());
    EXPECT_NEAR(kept, 0.3, 0.05) << after.size() << " of " << before.size();
    // A kept star's pixel holds its whole light: only the light of its dropped neighbours is gone.
    std::vector<double> ratios;
    for (const Peak& star : after) {
        EXPECT_LE(star.light, lightAt(all, star.x, star.y) * (1.0 + 1e-6)) << star.x << "," << star.y;
        ratios.push_back(star.light / lightAt(all, star.x, star.y));
    }
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    EXPECT_GT(ratios[ratios.size() / 2], 0.9);
}

} // namespace
