// A star population's own pieces: the colour table made at render start, one field star's draws, and
// a star's light in one sample's footprint (the cost per star and sample once stars are drawn).

#include <render/star_population/blackbody_color.h>
#include <render/star_population/cell_stars.h>
#include <render/star_population/erf_table.h>
#include <render/star_population/point_spread.h>

#include <benchmark/benchmark.h>

namespace {

using namespace nightdust::stars;

void BM_StarColorTable(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(makeStarColorTable({}));
}
BENCHMARK(BM_StarColorTable)->Unit(benchmark::kMillisecond);

void BM_FieldStar(benchmark::State& state) {
    const StarPopulationSettings settings;
    int index = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(fieldStar(settings, 1, 2, index++));
}
BENCHMARK(BM_FieldStar);

// The error function as the profile reads it (0) and as its table is made (1).
void BM_ErrorFunction(benchmark::State& state) {
    const bool precise = state.range(0) == 1;
    double x = -4.0, sum = 0.0;
    for (auto _ : state) {
        x = x > 4.0 ? -4.0 : x + 0.0137;
        sum += precise ? preciseErf(x) : tabulatedErf(x);
    }
    benchmark::DoNotOptimize(sum);
    state.SetLabel(precise ? "precise" : "tabulated");
}
BENCHMARK(BM_ErrorFunction)->Arg(0)->Arg(1);

// A quarter-pixel footprint walking over a star's neighbourhood, without and with spikes.
void BM_LightInFootprint(benchmark::State& state) {
    PointSpreadSettings settings;
    settings.spikes.count = static_cast<int>(state.range(0));
    const StarImage image = prepareStarImage(settings);
    double dx = -8.0, sum = 0.0;
    for (auto _ : state) {
        dx = dx > 8.0 ? -8.0 : dx + 0.25;
        sum += lightFractionInBox(image, 40.0, boxAround(dx, 0.3 * dx, 0.5, 0.5));
    }
    benchmark::DoNotOptimize(sum);
    state.SetLabel(state.range(0) == 0 ? "no spikes" : "4 spikes");
}
BENCHMARK(BM_LightInFootprint)->Arg(0)->Arg(4);

} // namespace
