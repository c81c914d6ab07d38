// A default `stars` layer against today's default star field made to hold as many stars, side by side:
// a whole 4096 x 2048 texture at 4 samples through the band renderer (so the stars' footprints are
// given, as `nightdust render` gives them), flat and on the sky sphere. Render start is in the time.

#ifdef NIGHTDUST_PLUGIN_DIR

#include "bench_scenes.h"

#include <app/render/band_renderer.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>

namespace nightdust::bench {

namespace {

namespace app = nightdust::app;

// The default star field holds about 1,000 stars at density 1; the default `stars` layer 6,000 and its
// clusters' members (about 4,000).
constexpr double SAME_STARS_DENSITY = 10000.0 / 1014.0;

// Arguments: kind (0 star field, 1 stars), sky sphere (0, 1).
void BM_StarsAgainstStarField(benchmark::State& state) {
    BenchScene scene;
    if (state.range(0) == 1)
        scene.data().setInt32(LAYER_MODE, MODE_STARS);
    else
        scene.data().setReal(LAYER_DENSITY, SAME_STARS_DENSITY);
    scene.data().setBool(SKY_SPHERE, state.range(1) == 1);
    app::ProjectionSettings projection;
    projection.width = 4096;
    projection.height = 2048;
    const app::Sheet sheet(projection);
    app::BandRenderOptions options;
    options.samples = 4;
    options.threads = 4;
    const std::atomic<bool> cancel{false};
    for (auto _ : state) {
        double sum = 0.0;
        app::renderSheet(
            scene.shader(), &scene.document(), sheet, options,
            [&](const host::Color* rows, int, int count) { sum += rows[count / 2].g; }, cancel);
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel(std::string(state.range(0) == 1 ? "stars" : "star field") +
                   (state.range(1) == 1 ? ", sky sphere" : ", flat"));
}
BENCHMARK(BM_StarsAgainstStarField)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace

} // namespace nightdust::bench

#endif
