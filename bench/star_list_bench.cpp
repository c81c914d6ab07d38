// What listing the bright stars costs a render: a default `stars` layer on the sky sphere at the
// star list's reference size, 1024 x 512 at 4 samples, through the band renderer, rendered whole and
// with its stars brighter than magnitude 4 listed and left out. Render start and the list are in the
// time; writing the list's few hundred rows is not (a few kilobytes).

#ifdef NIGHTDUST_PLUGIN_DIR

#include "bench_scenes.h"

#include <app/render/band_renderer.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>

namespace nightdust::bench {

namespace {

namespace app = nightdust::app;

// Argument: 0 baked, 1 with the list.
void BM_StarList(benchmark::State& state) {
    BenchScene scene;
    scene.data().setInt32(LAYER_MODE, MODE_STARS);
    scene.data().setBool(SKY_SPHERE, true);
    app::ProjectionSettings projection;
    projection.width = 1024;
    projection.height = 512;
    const app::Sheet sheet(projection);
    app::BandRenderOptions options;
    options.samples = 4;
    options.threads = 4;
    app::StarListing listing;
    if (state.range(0) == 1)
        options.starListing = &listing;
    const std::atomic<bool> cancel{false};
    for (auto _ : state) {
        double sum = 0.0;
        app::renderSheet(
            scene.shader(), &scene.document(), sheet, options,
            [&](const host::Color* rows, int, int count) { sum += rows[count / 2].g; }, cancel);
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel(state.range(0) == 1 ? "listed (" + std::to_string(listing.stars.size()) + " stars)"
                                       : std::string("baked"));
}
BENCHMARK(BM_StarList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

} // namespace

} // namespace nightdust::bench

#endif
