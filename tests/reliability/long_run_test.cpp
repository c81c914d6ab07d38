// One process, hundreds of renders: render start, samples and render end, with layers added and
// removed in between (masks of every kind coming and going with them), as an artist works on a scene
// for hours. Nothing may pile up: LeakSanitizer checks the sanitizer build at exit, and the resident
// memory of an ordinary build must not grow once the layer array has reached its largest capacity.

#include "reliability_support.h"

#include <app/document/scene_document.h>

#include <host/nodes/render_records.h>
#include <nightdust_ids.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

using namespace reliability;

namespace {

constexpr int MAX_EXTRA_LAYERS = 40;
constexpr int CYCLES = 300;

// A mask for a new layer, by turns of every kind.
std::string maskFor(int layer) {
    switch (layer % 5) {
    case 0:
        return R"({"shader": "noise", "seed": )" + std::to_string(layer) + R"(, "scale": 3})";
    case 1:
        return R"({"shader": "color", "color": [0.5, 0.7, 1]})";
    case 2:
        return R"({"shader": "image", "file": "mask.png"})";
    case 3:
        return R"({"shader": "gradient", "axis": "u", "gradient": [{"position": 0, "color": [1, 1, 1]}]})";
    default:
        return R"({"shader": "nightdust", "layers": [{"density": 1, "mask": {"shader": "noise"}},
                                                     {"mode": "single_star", "sunspots_extent": 0.4}]})";
    }
}

void addLayer(nightdust::app::Scene& scene) {
    nightdust::app::pressButton(scene.shader(), nightdust::ADD_LAYER);
    nightdust::app::requestDescription(scene.shader());
    const int n = nightdust::app::extraLayerCount(scene.shader());
    const std::string layer = "layers." + std::to_string(n) + ".";
    if (n % 3 == 0) {
        nightdust::app::applyAssignment(scene, "scene.json", layer + "mode=single_star");
        nightdust::app::applyAssignment(scene, "scene.json", layer + "sunspots_extent=0.45");
        nightdust::app::applyAssignment(scene, "scene.json", layer + "sunspots_seed=" + std::to_string(n));
    } else {
        nightdust::app::applyAssignment(scene, "scene.json", layer + "density=1.5");
        nightdust::app::applyAssignment(scene, "scene.json", layer + "mask=" + maskFor(n));
    }
}

void removeLayer(nightdust::app::Scene& scene) {
    nightdust::app::pressButton(scene.shader(), nightdust::REMOVE_LAYER);
    nightdust::app::requestDescription(scene.shader());
}

// Render start, a few samples and render end; every tenth time render start comes twice, as a host
// may do, and the second one must release what the first made.
void renderCycle(nightdust::app::Scene& scene, int cycle) {
    host::RenderInitRecord init;
    init.document = &scene.document();
    ASSERT_EQ(scene.shader().initRender(init), 0);
    if (cycle % 10 == 0) {
        ASSERT_EQ(scene.shader().initRender(init), 0);
    }
    for (int i = 0; i < 16; ++i) {
        host::SampleRecord record;
        record.p = host::Vector3{(i % 4 + 0.5) / 4.0, (i / 4 + 0.5) / 4.0, 0.0};
        const host::Color c = scene.shader().sample(record);
        ASSERT_FALSE(std::isnan(c.r) || std::isnan(c.g) || std::isnan(c.b));
    }
    scene.shader().freeRender();
}

} // namespace

TEST(LongRun, HundredsOfRendersWithLayersComingAndGoingKeepMemoryFlat) {
    TempFolder folder;
    writeGreyPng(folder / "mask.png", 64, 32, [](int y, std::vector<unsigned char>& row) {
        for (std::size_t x = 0; x < row.size(); ++x)
            row[x] = static_cast<unsigned char>(x * 4 + static_cast<std::size_t>(y));
    });
    nightdust::app::Scene scene =
        loadDocument(R"({"layers": [{"density": 2, "scale": 1.5, "mask": {"shader": "noise", "seed": 1}}]})",
                     folder.path());

    // Warm up: the largest layer count once, so the layer array, the allocator's pools and the host's
    // tables have all reached their size.
    for (int i = 0; i < MAX_EXTRA_LAYERS; ++i)
        addLayer(scene);
    for (int cycle = 0; cycle < 3; ++cycle)
        renderCycle(scene, cycle);
    while (nightdust::app::extraLayerCount(scene.shader()) > 0)
        removeLayer(scene);
    renderCycle(scene, 1);
    const long long before = residentBytes();

    std::mt19937 random(20261215);
    for (int cycle = 0; cycle < CYCLES; ++cycle) {
        const int count = nightdust::app::extraLayerCount(scene.shader());
        const int change = static_cast<int>(random() % 7) - 3;
        const int target = std::clamp(count + change, 0, MAX_EXTRA_LAYERS);
        while (nightdust::app::extraLayerCount(scene.shader()) < target)
            addLayer(scene);
        while (nightdust::app::extraLayerCount(scene.shader()) > target)
            removeLayer(scene);
        renderCycle(scene, cycle);
    }
    while (nightdust::app::extraLayerCount(scene.shader()) > 0)
        removeLayer(scene);
    renderCycle(scene, 1);
    const long long after = residentBytes();

    if (sanitizedBuild())
        GTEST_SKIP() << "sanitizer allocators hold freed memory back; LeakSanitizer checks this build";
    // Allocator slack only: one leaked noise generator per layer and render would be several
    // megabytes here, a leaked mask shader per added layer more.
    EXPECT_LT(after - before, 2ll << 20)
        << "resident memory grew from " << before << " to " << after << " bytes";
}
