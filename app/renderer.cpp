#include "renderer.h"

#include "app_errors.h"
#include "progress_bar.h"

#include <host/render_records.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace nightdust::app {

namespace {

constexpr int ROWS_PER_BAND = 4;

struct Work {
    host::BaseShader* shader;
    RenderedImage* image;
    int strata;
    const std::atomic<bool>* cancel;
    RowObserver* observer;
    std::atomic<int> nextRow{0};
    std::atomic<int> rowsDone{0};
};

// The sub-sample coordinate (subSampleU and subSampleV), where the render loop can inline it.
inline double subSampleCoordinate(int pixel, int stratum, int n, int size) {
    return (pixel + (stratum + 0.5) / n) / size;
}

void renderRows(Work& work) {
    host::SampleRecord record; // this thread's own
    const int width = work.image->width;
    const int height = work.image->height;
    const int n = work.strata;
    const double count = static_cast<double>(n) * n;
    // The sub-samples' offsets (i + 0.5) / n within a pixel, and a row's sub-sample v, the same for every
    // pixel of the row.
    std::vector<double> offsets(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        offsets[static_cast<std::size_t>(i)] = (i + 0.5) / n;
    std::vector<double> rowV(static_cast<std::size_t>(n));
    for (;;) {
        if (work.cancel->load(std::memory_order_relaxed))
            return;
        const int first = work.nextRow.fetch_add(ROWS_PER_BAND);
        if (first >= height)
            return;
        const int last = std::min(height, first + ROWS_PER_BAND);
        for (int y = first; y < last; ++y) {
            if (work.cancel->load(std::memory_order_relaxed))
                return;
            host::Color* row = work.image->pixels.data() + static_cast<std::size_t>(y) * width;
            for (int j = 0; j < n; ++j)
                rowV[static_cast<std::size_t>(j)] = subSampleCoordinate(y, j, n, height);
            for (int x = 0; x < width; ++x) {
                // Checked per pixel: with many samples a row can take a while.
                if (work.cancel->load(std::memory_order_relaxed))
                    return;
                host::Color sum;
                for (int j = 0; j < n; ++j) {
                    for (int i = 0; i < n; ++i) {
                        // subSampleU(x, i, n, width), its offset taken from the table.
                        record.p = host::Vector3{(x + offsets[static_cast<std::size_t>(i)]) / width,
                                                 rowV[static_cast<std::size_t>(j)], 0.0};
                        record.vd = nullptr;
                        const host::Color c = work.shader->sample(record);
                        sum.r += c.r;
                        sum.g += c.g;
                        sum.b += c.b;
                    }
                }
                // One sample is its own mean (a division by 1 changes no bit).
                row[x] = n == 1 ? sum : host::Color{sum.r / count, sum.g / count, sum.b / count};
            }
            // While the row is in this thread's cache: the image encoders then read only its other pixels.
            work.image->nonBlack.markRows(work.image->rows(), y, 1);
            work.rowsDone.fetch_add(1, std::memory_order_relaxed);
        }
        if (work.observer)
            work.observer->rowsFinished(work.image->rows(), first, last - first);
    }
}

} // namespace

int strataPerSide(int samples) {
    if (samples < 1)
        return 0;
    int n = static_cast<int>(std::lround(std::sqrt(static_cast<double>(samples))));
    return n * n == samples ? n : 0;
}

double subSampleU(int x, int i, int n, int width) {
    return subSampleCoordinate(x, i, n, width);
}

double subSampleV(int y, int j, int n, int height) {
    return subSampleCoordinate(y, j, n, height);
}

std::optional<RenderedImage> renderImage(host::BaseShader& shader, host::Document* document,
                                         const RenderOptions& options, const std::atomic<bool>& cancel) {
    const int strata = strataPerSide(options.samples);
    if (strata == 0)
        throw UsageError("--samples " + std::to_string(options.samples) +
                         ": must be a square number (1, 4, 9, 16, ...)");

    RenderedImage image;
    image.width = options.width;
    image.height = options.height;
    try {
        image.pixels.resize(static_cast<std::size_t>(options.width) *
                            static_cast<std::size_t>(options.height));
        image.nonBlack = encoding::NonBlackMask(options.width, options.height);
    } catch (const std::bad_alloc&) {
        throw InputError("not enough memory for a " + std::to_string(options.width) + " x " +
                         std::to_string(options.height) + " image");
    }

    host::RenderInitRecord init;
    init.document = document;
    const host::Int32 started = shader.initRender(init);
    RenderSession session(shader);
    if (started != 0)
        throw InputError("the shader refused to start rendering (answer " + std::to_string(started) + ")");

    int threads =
        options.threads > 0 ? options.threads : static_cast<int>(std::thread::hardware_concurrency());
    threads = std::clamp(threads, 1, std::max(1, options.height));

    Work work{&shader, &image, strata, &cancel, options.rowObserver};
    ProgressBar progress(options.progress, options.height);
    // A thread that runs out of memory stops the render; it must not end the program from inside.
    std::atomic<bool> failed{false};
    const auto renderAndReport = [&work, &failed] {
        try {
            renderRows(work);
        } catch (...) {
            failed.store(true);
        }
    };
    // Threads the system will not give (out of memory, a limit on processes) are done without: the
    // rows go to the threads that started, and with none at all this thread renders them.
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        try {
            pool.emplace_back(renderAndReport);
        } catch (const std::system_error&) {
            break;
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    if (pool.empty())
        renderAndReport();
    while (work.rowsDone.load() < options.height && !cancel.load() && !failed.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        progress.update(work.rowsDone.load());
    }
    for (std::thread& t : pool)
        t.join();
    progress.finish(work.rowsDone.load() == options.height && !cancel.load());
    if (failed.load())
        throw InputError("not enough memory to render");

    if (cancel.load() && work.rowsDone.load() < options.height)
        return std::nullopt;
    return image;
}

} // namespace nightdust::app
