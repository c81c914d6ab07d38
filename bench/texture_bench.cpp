#include "texture_bench.h"

// The whole-texture cases drive the built module through the standalone host's own code; a build
// without the standalone host has none of them.
#ifdef NIGHTDUST_PLUGIN_DIR

#include "yardstick.h"

#include <host/core/console.h>

#include <app/document/scene.h>
#include <app/export/sky_export.h>
#include <app/render/band_renderer.h>
#include <app/system/host_session.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace nightdust::bench {

namespace {

constexpr int WIDTH = 4096;
constexpr int HEIGHT = 2048;

// The standalone host with the built module loaded and a new Nightdust instance in a scene, set up as
// `nightdust render` sets them up.
struct ModuleScene {
    ModuleScene() : session(std::filesystem::path(NIGHTDUST_PLUGIN_DIR).parent_path()) {
        // Render end's console line would interleave with the results.
        host::setConsoleSink([](const host::ConsoleLine&) {});
        scene.emplace();
        scene->prepareRenderSettings(WIDTH, HEIGHT);
    }
    ~ModuleScene() { scene.reset(); } // the instance goes before the module that made it

    app::HostSession session;
    std::optional<app::Scene> scene;
};

std::unique_ptr<ModuleScene>& moduleSceneSlot() {
    static std::unique_ptr<ModuleScene> slot;
    return slot;
}

ModuleScene& moduleScene() {
    std::unique_ptr<ModuleScene>& slot = moduleSceneSlot();
    if (!slot)
        slot = std::make_unique<ModuleScene>();
    return *slot;
}

// A rendered texture, row by row from the top.
struct Image {
    std::vector<host::Color> pixels;
};

// Renders the module's scene at the texture's size with `render`'s band renderer, each finished band
// handed to `deliver`.
void renderBands(int threads, int samples, const app::RowDelivery& deliver) {
    ModuleScene& m = moduleScene();
    app::ProjectionSettings projection;
    projection.width = WIDTH;
    projection.height = HEIGHT;
    app::BandRenderOptions options;
    options.samples = samples;
    options.threads = threads;
    const std::atomic<bool> cancel{false};
    app::renderSheet(m.scene->shader(), &m.scene->document(), app::Sheet(projection), options, deliver,
                     cancel);
}

// The whole road of `nightdust render`: render start, every sample through the host's shader node
// into the module's evaluateSample, render end, the image in memory.
Image renderThroughModule(int threads, int samples = 1) {
    Image image;
    image.pixels.reserve(static_cast<std::size_t>(WIDTH) * HEIGHT);
    renderBands(threads, samples, [&](const host::Color* rows, int, int count) {
        image.pixels.insert(image.pixels.end(), rows, rows + static_cast<std::size_t>(count) * WIDTH);
    });
    return image;
}

const Image& referenceImage() {
    static const Image image = renderThroughModule(2);
    return image;
}

void setRate(benchmark::State& state, int samplesPerPixel = 1) {
    state.counters["samples/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * WIDTH * HEIGHT * samplesPerPixel,
                           benchmark::Counter::kIsRate);
}

// Arguments: threads, samples per pixel (1, or the program's default 4).
void BM_TextureThroughModule(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const int samples = static_cast<int>(state.range(1));
    moduleScene(); // the program's start, loading the module, is not part of a render
    for (auto _ : state) {
        Image image = renderThroughModule(threads, samples);
        benchmark::DoNotOptimize(image.pixels.data());
    }
    setRate(state, samples);
}
BENCHMARK(BM_TextureThroughModule)
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({2, 4})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinTime(2.0);

// The yardstick for the module's new-instance scene, once its pixels are found to be the module's; the
// benchmark fails otherwise.
std::optional<YardstickScene> checkedYardstick(benchmark::State& state) {
    std::string whyNot;
    std::optional<YardstickScene> scene = yardstickScene(moduleScene().scene->shader().data(), whyNot);
    if (!scene) {
        state.SkipWithError(("the yardstick cannot compute this scene: " + whyNot).c_str());
        return std::nullopt;
    }
    std::vector<host::Color> pixels(static_cast<std::size_t>(WIDTH) * HEIGHT);
    yardstickRender(*scene, WIDTH, HEIGHT, pixels.data());
    const Image& reference = referenceImage();
    if (std::memcmp(pixels.data(), reference.pixels.data(), pixels.size() * sizeof(host::Color)) != 0) {
        state.SkipWithError("the yardstick's pixels differ from the module's");
        return std::nullopt;
    }
    return scene;
}

void BM_TextureYardstick(benchmark::State& state) {
    const std::optional<YardstickScene> scene = checkedYardstick(state);
    if (!scene)
        return;
    std::vector<host::Color> pixels(static_cast<std::size_t>(WIDTH) * HEIGHT);
    const bool freshImage = state.range(0) != 0;
    for (auto _ : state) {
        if (freshImage) {
            // A render makes a new image, as the standalone host does: its pages are new to the
            // process, and the system clears each one as it is first written.
            Image image;
            image.pixels.resize(pixels.size());
            yardstickRender(*scene, WIDTH, HEIGHT, image.pixels.data());
            benchmark::DoNotOptimize(image.pixels.data());
        } else {
            yardstickRender(*scene, WIDTH, HEIGHT, pixels.data());
            benchmark::DoNotOptimize(pixels.data());
        }
    }
    setRate(state);
}
// Argument 1: into a new image each time, as a render; 0: into the same buffer again.
BENCHMARK(BM_TextureYardstick)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

double processSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The whole path on one thread and the yardstick into a new image, in turns, so that a shared machine's
// changing load falls on both alike; the counter `ratio` is their ratio of process CPU time.
void BM_ModuleOverYardstick(benchmark::State& state) {
    const std::optional<YardstickScene> scene = checkedYardstick(state);
    if (!scene)
        return;
    double module = 0.0, yardstick = 0.0;
    for (auto _ : state) {
        const double start = processSeconds();
        Image viaModule = renderThroughModule(1);
        benchmark::DoNotOptimize(viaModule.pixels.data());
        const double middle = processSeconds();
        Image direct;
        direct.pixels.resize(viaModule.pixels.size());
        yardstickRender(*scene, WIDTH, HEIGHT, direct.pixels.data());
        benchmark::DoNotOptimize(direct.pixels.data());
        module += middle - start;
        yardstick += processSeconds() - middle;
    }
    state.counters["module_ms"] = 1e3 * module / static_cast<double>(state.iterations());
    state.counters["yardstick_ms"] = 1e3 * yardstick / static_cast<double>(state.iterations());
    state.counters["ratio"] = module / yardstick;
}
BENCHMARK(BM_ModuleOverYardstick)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);

// The program's own road for a file: the rows written as the band renderer hands them over, while later
// rows render, to a temporary file renamed into place. Arguments: samples per pixel. The render alone
// (its rows dropped) and the render with its file take turns, so that a shared machine's changing load
// falls on both alike; the counter `ratio` is what the file adds, as a share of the render's real time,
// and `cpu_share` the extra CPU time over the render's.
void BM_WriteWhileRendering(benchmark::State& state, const char* extension) {
    const int samples = static_cast<int>(state.range(0));
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("nightdust-bench-" + std::to_string(::getpid()) + extension);
    ModuleScene& m = moduleScene();
    app::ExportRequest request;
    request.projection.width = WIDTH;
    request.projection.height = HEIGHT;
    request.format = app::fileFormatFor(app::fileKindFor(file), {});
    request.output = file;
    request.samples = samples;
    request.threads = 2;
    const std::atomic<bool> cancel{false};
    double alone = 0.0, withFile = 0.0, renderCpu = 0.0, withFileCpu = 0.0;
    const auto renderAlone = [&] {
        const double cpuStart = processSeconds();
        const auto start = std::chrono::steady_clock::now();
        renderBands(2, samples, [](const host::Color* rows, int, int) { benchmark::DoNotOptimize(rows); });
        alone += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        renderCpu += processSeconds() - cpuStart;
    };
    const auto renderWithFile = [&] {
        const double cpuStart = processSeconds();
        const auto start = std::chrono::steady_clock::now();
        app::renderExport(*m.scene, request, cancel);
        withFile += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        withFileCpu += processSeconds() - cpuStart;
    };
    // The order alternates, so that a load that grows or fades during a pair weighs on both alike.
    bool aloneFirst = true;
    for (auto _ : state) {
        if (aloneFirst) {
            renderAlone();
            renderWithFile();
        } else {
            renderWithFile();
            renderAlone();
        }
        aloneFirst = !aloneFirst;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["render_ms"] = 1e3 * alone / iterations;
    state.counters["with_file_ms"] = 1e3 * withFile / iterations;
    state.counters["ratio"] = (withFile - alone) / alone;
    state.counters["cpu_share"] = (withFileCpu - renderCpu) / renderCpu;
    state.counters["render_cpu_ms"] = 1e3 * renderCpu / iterations;
    state.counters["with_file_cpu_ms"] = 1e3 * withFileCpu / iterations;
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
    std::filesystem::remove(file);
}
BENCHMARK_CAPTURE(BM_WriteWhileRendering, png, ".png")
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(4.0);
BENCHMARK_CAPTURE(BM_WriteWhileRendering, exr, ".exr")
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(4.0);

} // namespace

void releaseModuleScene() {
    moduleSceneSlot().reset();
}

} // namespace nightdust::bench

#else

void nightdust::bench::releaseModuleScene() {}

#endif
