#include "render_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

using namespace nightdust;
using namespace nightdust::testsupport;

namespace {

// Renders the scene's texture with `threads` threads taking rows as they come.
std::vector<host::Color> render(Scene& scene, int width, int height, int threads) {
    std::vector<host::Color> pixels(static_cast<std::size_t>(width) * height);
    std::atomic<int> nextRow{0};
    const auto work = [&] {
        for (int y = nextRow++; y < height; y = nextRow++) {
            for (int x = 0; x < width; ++x) {
                host::SampleRecord record;
                record.p = host::Vector3{(x + 0.5) / width, (y + 0.5) / height, 0.0};
                pixels[static_cast<std::size_t>(y) * width + x] =
                    scene.star().evaluateSample(scene.shader, record);
            }
        }
    };
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back(work);
    for (std::thread& t : pool)
        t.join();
    return pixels;
}

} // namespace

TEST(RenderThreads, OneAndTwoThreadsGiveTheSameBits) {
    Scene scene;
    makeHeavy(scene);
    scene.begin();
    const std::vector<host::Color> one = render(scene, 96, 48, 1);
    const std::vector<host::Color> two = render(scene, 96, 48, 2);
    scene.end();
    ASSERT_EQ(one.size(), two.size());
    EXPECT_EQ(std::memcmp(one.data(), two.data(), one.size() * sizeof(host::Color)), 0);
}

// A layer of a billion passes takes minutes a sample. When the host no longer wants the render, the
// passes stop: a sample under way returns soon after the flag is set (this test would otherwise run for
// minutes), on the flat texture and on the sphere. With the flag present but never set, a layer of
// more passes than are planned gives the same bits as without it.
TEST(RenderThreads, ARenderNoLongerWantedStopsInsideASample) {
    for (const bool skySphere : {false, true}) {
        Scene scene;
        scene.data().setBool(SKY_SPHERE, skySphere);
        scene.data().setReal(LAYER_DENSITY, 1e9);
        std::atomic<bool> cancelled{false};
        host::RenderInitRecord record;
        record.document = &scene.document;
        record.cancelled = &cancelled;
        ASSERT_EQ(scene.star().beginRender(scene.shader, record), 0);
        std::atomic<bool> returned{false};
        std::thread sampling([&] {
            scene.sample(0.4, 0.6);
            returned = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(returned) << "a billion passes in 20 ms";
        cancelled = true;
        sampling.join();
        scene.end();
    }
    for (const bool skySphere : {false, true}) {
        Scene scene;
        scene.data().setBool(SKY_SPHERE, skySphere);
        scene.data().setReal(LAYER_DENSITY, 40.5);
        scene.data().setReal(LAYER_GLOW, 0.2);
        std::vector<host::Color> without, with;
        for (const bool flag : {false, true}) {
            std::atomic<bool> cancelled{false};
            host::RenderInitRecord record;
            record.document = &scene.document;
            record.cancelled = flag ? &cancelled : nullptr;
            ASSERT_EQ(scene.star().beginRender(scene.shader, record), 0);
            for (int k = 0; k < 64; ++k)
                (flag ? with : without).push_back(scene.sample((k % 8 + 0.3) / 8, (k / 8 + 0.6) / 8));
            scene.end();
        }
        EXPECT_EQ(std::memcmp(with.data(), without.data(), with.size() * sizeof(host::Color)), 0);
    }
}
