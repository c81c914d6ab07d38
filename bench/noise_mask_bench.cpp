// The noise mask in sky space, plain and warped: warping must cost at most three times the plain
// pattern's octaves (the warp adds three octaves per component).

#include <host/masks/noise_mask.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

void BM_NoiseInSky(benchmark::State& state) {
    host::NoiseMaskSettings settings;
    settings.octaves = 6;
    settings.warp = static_cast<double>(state.range(0));
    const host::NoiseMaskPattern pattern(settings);
    host::Noise noise(3);
    noise.initFbm(pattern.octaves(), host::noisemask::LACUNARITY, 0.5);
    double t = 0.0, sum = 0.0;
    for (auto _ : state) {
        t = t + 0.001;
        const host::Vector3 p{std::cos(t) * 0.6, 0.8, std::sin(t) * 0.6};
        sum += pattern.valueInSky(noise, p);
    }
    benchmark::DoNotOptimize(sum);
    state.SetLabel(state.range(0) == 0 ? "plain" : "warped");
}
BENCHMARK(BM_NoiseInSky)->Arg(0)->Arg(1);

} // namespace
