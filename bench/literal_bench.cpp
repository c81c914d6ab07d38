#include "bench_scenes.h"
#include "literal_sample.h"

#include <benchmark/benchmark.h>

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

} // namespace
