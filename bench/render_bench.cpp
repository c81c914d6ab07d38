#include "bench_scenes.h"
#include "forced_lane_path.h"
#include "render/simd/lane_path.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace nightdust;
using namespace nightdust::bench;

namespace {

// Samples a 256 x 128 grid per iteration and reports samples per second.
void sampleGrid(benchmark::State& state, BenchScene& scene) {
    constexpr int W = 256, H = 128;
    scene.begin();
    for (auto _ : state) {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                benchmark::DoNotOptimize(scene.sample((x + 0.5) / W, (y + 0.5) / H));
    }
    scene.end();
    state.SetItemsProcessed(state.iterations() * W * H);
    state.counters["samples/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * W * H, benchmark::Counter::kIsRate);
}

void BM_EvaluateSampleNewInstance(benchmark::State& state) {
    BenchScene scene;
    sampleGrid(state, scene);
}
BENCHMARK(BM_EvaluateSampleNewInstance)->Unit(benchmark::kMillisecond);

void BM_EvaluateSampleHeavy(benchmark::State& state) {
    BenchScene scene;
    makeHeavy(scene);
    sampleGrid(state, scene);
}
BENCHMARK(BM_EvaluateSampleHeavy)->Unit(benchmark::kMillisecond);

// A scene sampled with its stars and gamma worked out on the path the benchmark's argument names (a
// path the processor lacks is skipped).
void sampleGridBy(benchmark::State& state, void (*make)(BenchScene&)) {
    const auto path = static_cast<lanes::LanePath>(state.range(0));
    if (!lanes::lanePathAvailable(path)) {
        state.SkipWithError("this processor lacks the instructions");
        return;
    }
    const std::string name(lanes::lanePathName(path));
    {
        const testsupport::ForcedLanePathVariable forced(path);
        BenchScene scene;
        make(scene);
        sampleGrid(state, scene);
    }
    state.SetLabel(name);
}

void BM_EvaluateSampleHeavyBy(benchmark::State& state) {
    sampleGridBy(state, makeHeavy);
}
BENCHMARK(BM_EvaluateSampleHeavyBy)
    ->Arg(static_cast<int>(lanes::LanePath::Scalar))
    ->Arg(static_cast<int>(lanes::LanePath::Avx2))
    ->Arg(static_cast<int>(lanes::LanePath::Avx512))
    ->Unit(benchmark::kMillisecond);

// The gamma sky, its three channels' pow one by one (scalar) or together (avx2).
void BM_EvaluateSampleGammaBy(benchmark::State& state) {
    sampleGridBy(state, makeGammaSky);
}
BENCHMARK(BM_EvaluateSampleGammaBy)
    ->Arg(static_cast<int>(lanes::LanePath::Scalar))
    ->Arg(static_cast<int>(lanes::LanePath::Avx2))
    ->Unit(benchmark::kMillisecond);

// Render start and end: reading the settings, planning the layers and laying out the star-field cells
// the texture's samples reach (filled as samples first need them); with one sample between them (which
// fills the cells around it on every pass), what an edit in the editor waits for before its first pixel.
void BM_RenderStartAndEnd(benchmark::State& state) {
    BenchScene scene;
    if (state.range(0) != 0)
        makeHeavy(scene);
    const bool firstSample = state.range(1) != 0;
    for (auto _ : state) {
        scene.begin();
        if (firstSample)
            benchmark::DoNotOptimize(scene.sample(0.37, 0.52));
        scene.end();
    }
}
// Arguments: 0 the new-instance scene, 1 the heavy scene; 1 for a sample from the fresh start.
BENCHMARK(BM_RenderStartAndEnd)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// The whole 2048 x 1024 texture of the new-instance scene, rows handed out to the threads as they come.
void BM_RenderTexture(benchmark::State& state) {
    constexpr int W = 2048, H = 1024;
    const int threads = static_cast<int>(state.range(0));
    BenchScene scene;
    std::vector<host::Color> pixels(static_cast<std::size_t>(W) * H);
    scene.begin();
    for (auto _ : state) {
        std::atomic<int> nextRow{0};
        const auto work = [&] {
            for (int y = nextRow++; y < H; y = nextRow++)
                for (int x = 0; x < W; ++x)
                    pixels[static_cast<std::size_t>(y) * W + x] = scene.sample((x + 0.5) / W, (y + 0.5) / H);
        };
        std::vector<std::thread> pool;
        for (int i = 0; i < threads; ++i)
            pool.emplace_back(work);
        for (std::thread& t : pool)
            t.join();
        benchmark::DoNotOptimize(pixels.data());
    }
    scene.end();
    state.counters["samples/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * W * H, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderTexture)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
