// Rendering from many threads at once: every kind of mask, sunspot noise and several layers, one
// instance on many threads and several instances side by side. Pixels must not depend on the thread
// count; the ThreadSanitizer build runs these to find races.

#include "reliability_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>

using namespace reliability;

namespace {

// Star fields masked by each kind of shader, a nested Nightdust mask with sunspots of its own, and two
// single stars with sunspots, flares and hue shifts.
std::string richScene() {
    return R"({
  "grade_contrast": 0.1, "grade_saturation": 0.2, "grade_gamma": 0.9,
  "background_gradient": [{"position": 0, "color": [0.02, 0.02, 0.08]}, {"position": 1, "color": [0.1, 0.05, 0.2]}],
  "layers": [
    {"density": 3.3, "scale": 1.4, "glow": 0.3, "color_mode": "size_dependent", "show_flares": "always",
     "mask": {"shader": "image", "file": "clouds.png"}},
    {"density": 2.5, "scale": 0.9, "seed": 7.5, "rotate": 0.4, "hue_shift": 1.0,
     "mask": {"shader": "noise", "seed": 3, "scale": 2.5, "octaves": 5}},
    {"density": 1.7, "scale": 4.0, "no_size_variation": true, "show_flares": "size_dependent",
     "mask": {"shader": "gradient", "axis": "v",
              "gradient": [{"position": 0, "color": [1, 1, 1]}, {"position": 1, "color": [0, 0, 0]}]}},
    {"density": 1.2, "scale": 0.6, "mask": {"shader": "color", "color": [0.5, 0.8, 1.0]}},
    {"density": 1.5, "scale": 1.1, "rotate": -0.7,
     "mask": {"shader": "nightdust", "grade_gamma": 1.0,
              "background_gradient": [{"position": 0, "color": [0.4, 0.4, 0.4]}],
              "layers": [{"density": 2.2, "scale": 0.8, "mask": {"shader": "noise", "seed": 9, "scale": 1.5}},
                         {"mode": "single_star", "star_size": 6.0, "glow": 0.5, "sunspots_extent": 0.45,
                          "color": [1, 1, 1]}]}},
    {"mode": "single_star", "star_size": 4.0, "star_x": 0.1, "glow": 0.6, "show_flares": "always",
     "flare_type": "two_crosses", "color": [1, 0.8, 0.5], "sunspots_extent": 0.45, "sunspots_seed": 11},
    {"mode": "single_star", "star_size": 2.5, "star_x": -0.25, "star_y": 0.2, "hue_shift": 2.0,
     "show_flares": "size_dependent", "flare_type": "single", "color": [0.6, 0.7, 1.0],
     "sunspots_extent": 0.5, "sunspots_scale": 0.3, "sunspots_seed": -4}
  ]
})";
}

class ThreadedRender : public ::testing::Test {
protected:
    void SetUp() override {
        writeGreyPng(folder / "clouds.png", 37, 23, [](int y, std::vector<unsigned char>& row) {
            for (std::size_t x = 0; x < row.size(); ++x)
                row[x] = static_cast<unsigned char>((x * 7 + static_cast<std::size_t>(y) * 13) % 256);
        });
        writeFile(folder / "scene.json", richScene());
    }
    TempFolder folder;
};

bool sameBits(const RenderedImage& a, const RenderedImage& b) {
    return a.width == b.width && a.height == b.height && a.pixels.size() == b.pixels.size() &&
           std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size() * sizeof(host::Color)) == 0;
}

int nonFinitePixels(const RenderedImage& image) {
    int count = 0;
    for (const host::Color& c : image.pixels)
        count += !std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b);
    return count;
}

} // namespace

TEST_F(ThreadedRender, ManyThreadsGiveTheBitsOfOne) {
    nightdust::app::Scene scene = loadDocument(richScene(), folder.path());
    const auto one = render(scene, 48, 24, 4, 1);
    const auto many = render(scene, 48, 24, 4, 5);
    EXPECT_TRUE(sameBits(one, many));
    EXPECT_EQ(nonFinitePixels(many), 0);
}

// Two instances render at once, each on its own threads, while a third thread renders a copy of the
// first: instances share nothing that a render writes.
TEST_F(ThreadedRender, InstancesRenderSideBySide) {
    nightdust::app::Scene first = loadDocument(richScene(), folder.path());
    nightdust::app::Scene second = loadDocument(R"({"layers": [{"density": 4.5, "scale": 2.0},
        {"mode": "single_star", "star_size": 3.0, "sunspots_extent": 0.4}]})");
    nightdust::app::Scene copy = loadDocument(richScene(), folder.path());
    const auto firstAlone = render(first, 40, 20, 1, 1);
    const auto secondAlone = render(second, 40, 20, 1, 1);

    RenderedImage a, b, c;
    std::thread ta([&] { a = render(first, 40, 20, 1, 2); });
    std::thread tb([&] { b = render(second, 40, 20, 1, 2); });
    std::thread tc([&] { c = render(copy, 40, 20, 1, 2); });
    ta.join();
    tb.join();
    tc.join();
    EXPECT_TRUE(sameBits(a, firstAlone));
    EXPECT_TRUE(sameBits(b, secondAlone));
    EXPECT_TRUE(sameBits(c, firstAlone));
}
