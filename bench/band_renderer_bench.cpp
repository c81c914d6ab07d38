// The band renderer's own cost per sample, under a shader that costs next to nothing: laying out the
// sub-samples, their footprints and a pixel's averaging (as light or as display values), by projection.
// A real sky spends far more in the shader; this is where the renderer's share shows.

#ifdef NIGHTDUST_PLUGIN_DIR

#include <app/render/band_renderer.h>

#include <host/nodes/node.h>
#include <host/nodes/render_records.h>
#include <host/plugins/shader.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

namespace nightdust::bench {

namespace {

namespace app = nightdust::app;

// A sky of faint dots on black: mostly pixels of equal samples (black), some with a dot in one sample
// (their light averaged), as a star field at a distance.
class DottedSky final : public host::ShaderData {
public:
    bool handleMessage(host::BaseShader*, host::Int32 type, void* data) override {
        if (type != host::msg::EVALUATE_SAMPLES)
            return true;
        auto& block = *static_cast<host::SampleBlockRecord*>(data);
        for (host::Int32 k = 0; k < block.count; ++k) {
            const host::Vector3& p = block.points[k];
            const bool dot = static_cast<long long>(p.x * 7919.0 + p.y * 104729.0) % 53 == 0;
            block.colors[k] = dot ? host::Color{0.8, 0.7, 0.9} : host::Color{};
        }
        block.evaluated = true;
        return true;
    }
};

// Arguments: projection (0 texture, 1 cube strip, 2 camera), averaging (0 linear, 1 display).
void BM_BandRendererPerSample(benchmark::State& state) {
    app::ProjectionSettings projection;
    projection.width = 2048;
    projection.height = 1024;
    projection.faceSize = 512;
    projection.projection = state.range(0) == 0   ? app::Projection::Equirect
                            : state.range(0) == 1 ? app::Projection::Cube
                                                  : app::Projection::Camera;
    projection.layout = app::CubeLayout::Strip;
    const app::Sheet sheet(projection);
    host::BaseShader shader(999003, std::make_unique<DottedSky>());
    app::BandRenderOptions options;
    options.samples = 4;
    options.threads = 1;
    options.pixels.averaging =
        state.range(1) == 0 ? app::SampleAveraging::Linear : app::SampleAveraging::Display;
    const std::atomic<bool> cancel{false};
    for (auto _ : state) {
        double sum = 0.0;
        app::renderSheet(
            shader, nullptr, sheet, options,
            [&](const host::Color* rows, int, int count) { sum += rows[count / 2].r; }, cancel);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["samples/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * sheet.width() * sheet.height() * 4,
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BandRendererPerSample)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

} // namespace

} // namespace nightdust::bench

#endif
