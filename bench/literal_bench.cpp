#include "bench_scenes.h"
#include "literal_sample.h"

#include <benchmark/benchmark.h>

#include <ctime>

using namespace nightdust;
using namespace nightdust::bench;

namespace {

// The literal version of the sample math (tests/render/literal_sample.h) on the heavy scene: the
// yardstick the renderer's own heavy-scene figure is measured against.
void BM_EvaluateSampleHeavyLiteral(benchmark::State& state) {
    constexpr int W = 256, H = 128;
    BenchScene scene;
    makeHeavy(scene);
    scene.begin();
    const RenderSnapshot& snapshot = scene.snapshot();
    for (auto _ : state) {
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                host::SampleRecord record;
                record.p = host::Vector3{(x + 0.5) / W, (y + 0.5) / H, 0.0};
                benchmark::DoNotOptimize(literal::evaluateSample(snapshot, record));
            }
        }
    }
    scene.end();
    state.counters["samples/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * W * H, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EvaluateSampleHeavyLiteral)->Unit(benchmark::kMillisecond);

// The literal version and the renderer on the heavy scene's grid, in turns, so that a shared machine's
// changing load falls on both alike; the counter `ratio` is their ratio of CPU time.
void BM_HeavyLiteralOverRenderer(benchmark::State& state) {
    constexpr int W = 256, H = 128;
    BenchScene scene;
    makeHeavy(scene);
    scene.begin();
    const RenderSnapshot& snapshot = scene.snapshot();
    const auto seconds = [] { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; };
    double literalTime = 0.0, rendererTime = 0.0;
    for (auto _ : state) {
        const double start = seconds();
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                host::SampleRecord record;
                record.p = host::Vector3{(x + 0.5) / W, (y + 0.5) / H, 0.0};
                benchmark::DoNotOptimize(literal::evaluateSample(snapshot, record));
            }
        }
        const double middle = seconds();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                benchmark::DoNotOptimize(scene.sample((x + 0.5) / W, (y + 0.5) / H));
        literalTime += middle - start;
        rendererTime += seconds() - middle;
    }
    scene.end();
    state.counters["ratio"] = literalTime / rendererTime;
}
BENCHMARK(BM_HeavyLiteralOverRenderer)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace
