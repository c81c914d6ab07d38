#include "render_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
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
