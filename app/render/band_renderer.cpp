/*
 * Renders a band of a sheet on several threads and hands its rows over in order from the calling
 * thread. renderSheet checks the options, starts the shader and runs WindowedRender::work on the
 * pool while deliverAll runs on its own thread. The two sides share a ring of rows: threads claim
 * blocks from nextRow_, wait until the window reaches them, fill their slots and mark them in
 * slotRow_; the delivering thread passes marked rows on and advances delivered_, which frees the
 * slots. Threads are joined before the render session ends, since they sample the shader.
 */
#include "app/render/band_renderer.h"

#include "app/render/progress_bar.h"
#include "app/render/sample_footprint.h"
#include "app/system/app_errors.h"

#include <host/nodes/render_records.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace nightdust::app {

namespace {

constexpr int ROWS_PER_BLOCK = 4;
// Also the longest the delivering thread sleeps before it looks at the stop and cancel flags
// again.
constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(20);

// A render thread's sub-samples on their way to the shader: whole pixels, a few hundred samples a call.
class SampleBatch {
public:
    // Sizes follow from points, which is declared first and so initialised first. With strata 3 it
    // holds 252 samples, and onFace has 252 / 9 = 28 entries, one per pixel.
    SampleBatch(const Sheet& sheet, int strata)
        : points(static_cast<std::size_t>(capacityFor(strata))), colors(points.size()),
          footprints(points.size()), footprintRows(sheet, strata),
          onFace(points.size() / static_cast<std::size_t>(strata * strata)),
          rowV(static_cast<std::size_t>(strata)) {}
    int capacity() const { return static_cast<int>(points.size()); }

    std::vector<host::Vector3> points;
    std::vector<host::Color> colors;
    std::vector<host::SampleFootprint> footprints;
    SubSampleFootprints footprintRows;
    std::vector<char> onFace; // per pixel of the batch
    std::vector<double> rowV; // the row's sub-sample v, one per row of the grid

private:
    static constexpr int SAMPLES_PER_BATCH = 256;
    // Rounds down to whole pixels, but never below one: strata 3 gives 256 / 9 = 28 pixels, 252
    // samples; strata 20 gives a single pixel of 400.
    static int capacityFor(int strata) {
        const int perPixel = strata * strata;
        return std::max(1, SAMPLES_PER_BATCH / perPixel) * perPixel;
    }
};

// The rows of the band `options` asks for; UsageError when it does not lie within the sheet.
int bandRows(const Sheet& sheet, const BandRenderOptions& options) {
    // A first row at or past the end leaves rows below 1 and is refused. In a sheet of 100 rows,
    // firstRow 90 with rowCount 0 gives 10 rows, while rowCount 20 exceeds the 10 that remain and
    // throws.
    const int rows = options.rowCount == 0 ? sheet.height() - options.firstRow : options.rowCount;
    if (options.firstRow < 0 || rows < 1 || options.rowCount < 0 || rows > sheet.height() - options.firstRow)
        throw UsageError("rows " + std::to_string(options.firstRow) + " to " +
                         std::to_string(options.firstRow + rows - 1) + ": not a band of the " +
                         std::to_string(sheet.height()) + " rows");
    return rows;
}

// The ring shared by the render threads and the delivering one. A row is rendered only while it
// lies less than window_ rows past delivered_, so its slot's previous row has already been handed
// over.
class WindowedRender {
public:
    WindowedRender(host::BaseShader& shader, const Sheet& sheet, const BandRenderOptions& options,
                   const std::atomic<bool>& cancel)
        : shader_(shader), sheet_(sheet), width_(sheet.width()), height_(bandRows(sheet, options)),
          firstRow_(options.firstRow), strata_(strataPerSide(options.samples)), bottomUp_(options.bottomUp),
          pixels_(options.pixels), cancel_(cancel) {
        const std::size_t rowBytes = static_cast<std::size_t>(width_) * sizeof(host::Color);
        const int threads = std::max(1, options.threads);
        // Room for every thread's block and as many again, so that writing never waits for a slow block.
        const int least = ROWS_PER_BLOCK * 2 * (threads + 1);
        const std::size_t byMemory = options.rowMemory / rowBytes;
        // The thread minimum wins over the memory limit, and the band's height caps both. With 8
        // threads the minimum is 4 * 2 * 9 = 72 rows; rows of 96,000 bytes under 8 MiB allow 87,
        // so the window is 87, or 64 for a band of 64 rows.
        window_ = static_cast<int>(
            std::min<std::size_t>(static_cast<std::size_t>(height_),
                                  std::max<std::size_t>(static_cast<std::size_t>(least), byMemory)));
        try {
            ring_.resize(static_cast<std::size_t>(window_) * static_cast<std::size_t>(width_));
            slotRow_ = std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(window_));
        } catch (const std::bad_alloc&) {
            throw OutOfMemoryError("not enough memory for " + std::to_string(window_) + " rows of " +
                                   std::to_string(width_) + " pixels");
        }
        // No row has the number -1, so every slot starts unfinished; a zero in slot 0 would pass
        // for a finished row 0.
        for (int slot = 0; slot < window_; ++slot)
            slotRow_[static_cast<std::size_t>(slot)].store(-1);
        offsets_.resize(static_cast<std::size_t>(strata_));
        for (int i = 0; i < strata_; ++i)
            offsets_[static_cast<std::size_t>(i)] = (i + 0.5) / strata_;
    }

    // Relaxed loads are enough because the flags publish no other data; pixels are published
    // through slotRow_.
    bool stopping() const {
        return stop_.load(std::memory_order_relaxed) || cancel_.load(std::memory_order_relaxed);
    }

    // A render thread: blocks of rows as they become free, each once the window has room for it.
    void work() {
        try {
            SampleBatch batch(sheet_, strata_); // this thread's own
            for (;;) {
                if (stopping())
                    return;
                // Each block goes to exactly one thread, in ascending order. The counter may run
                // past height_, once per thread, which just tells that thread to leave.
                const int first = nextRow_.fetch_add(ROWS_PER_BLOCK);
                if (first >= height_)
                    return;
                const int last = std::min(height_, first + ROWS_PER_BLOCK);
                {
                    std::unique_lock<std::mutex> lock(mutex_);
                    // Waiting on the block's end protects its whole range of slots. With a window
                    // of 72 and 10 rows delivered, block 80 to 83 ends at 84 > 82 and waits until
                    // 12 are delivered. After a stop the wait ends too, and renderRow then returns
                    // false at its first check.
                    roomFreed_.wait(lock, [&] { return last <= delivered_ + window_ || stopping(); });
                }
                for (int row = first; row < last; ++row) {
                    if (!renderRow(batch, row))
                        return;
                    // The release pairs with the acquire in isFinished: whoever reads this row
                    // number also sees the row's pixels.
                    slotRow_[slotOf(row)].store(row, std::memory_order_release);
                }
                rowFinished_.notify_one();
            }
        } catch (...) {
            // An exception leaving a thread would end the program through std::terminate. Its type
            // is dropped here; renderSheet reports the failure as out of memory once the threads
            // are joined.
            failed_.store(true);
            stop_.store(true);
            rowFinished_.notify_one();
        }
    }

    // Hands the finished rows over in order until all are, the render stops or `deliver` throws.
    // With `alone`, no thread renders: this one renders each block before handing it over.
    void deliverAll(const RowDelivery& deliver, ProgressBar& progress, bool alone) {
        std::optional<SampleBatch> batch;
        while (delivered_ < height_ && !stopping()) {
            if (alone) {
                // This can lie past the end when the ring's wrap split the last block: nothing is
                // rendered then, and the rows left over are handed over below.
                const int first = nextRow_.fetch_add(ROWS_PER_BLOCK);
                if (!batch)
                    batch.emplace(sheet_, strata_);
                for (int row = first; row < std::min(height_, first + ROWS_PER_BLOCK); ++row) {
                    if (!renderRow(*batch, row))
                        return;
                    slotRow_[slotOf(row)].store(row, std::memory_order_release);
                }
            } else if (!isFinished(delivered_)) {
                std::unique_lock<std::mutex> lock(mutex_);
                // Rows are marked without holding mutex_ and a cancel notifies nobody, so a
                // wake-up may not come; the timeout makes this thread look again and keeps the
                // progress bar moving.
                rowFinished_.wait_for(lock, PROGRESS_INTERVAL,
                                      [&] { return isFinished(delivered_) || stopping(); });
                progress.update(delivered_);
                continue;
            }
            // The finished rows from here on, as far as they lie together in the window.
            int count = 0;
            // A delivery is one contiguous piece of memory, so a run stops at the ring's end. With
            // a window of 72 and 70 rows delivered, rows 70 and 71 go together, and row 72, in
            // slot 0, goes on the next pass.
            const std::size_t slot = slotOf(delivered_);
            while (delivered_ + count < height_ &&
                   slot + static_cast<std::size_t>(count) < static_cast<std::size_t>(window_) &&
                   isFinished(delivered_ + count))
                ++count;
            try {
                // Called without the mutex, so a slow writer does not hold up threads checking for
                // room. The slots stay untouched meanwhile because delivered_ has not moved yet.
                deliver(ring_.data() + slot * static_cast<std::size_t>(width_), delivered_, count);
            } catch (...) {
                stop_.store(true);
                roomFreed_.notify_all();
                throw;
            }
            {
                // Waiting threads read delivered_ under this mutex, so the change must be made
                // under it.
                const std::lock_guard<std::mutex> lock(mutex_);
                delivered_ += count;
            }
            roomFreed_.notify_all();
            progress.update(delivered_);
        }
    }

    void stopWaiters() {
        stop_.store(true);
        roomFreed_.notify_all();
    }

    bool complete() const { return delivered_ == height_; }
    bool failed() const { return failed_.load(); }
    int height() const { return height_; }

private:
    std::size_t slotOf(int row) const { return static_cast<std::size_t>(row % window_); }
    // Comparing row numbers spares resetting slots: with a window of 72, slot 28 still says 28
    // until row 100 is finished there.
    bool isFinished(int row) const { return slotRow_[slotOf(row)].load(std::memory_order_acquire) == row; }

    // The plain texture's sub-samples of pixels x0 .. x1 - 1 by the sheet's own arithmetic, u = (x + offset)
    // / width and v = (y + offset) / height, without a call each (their footprints are the row's).
    int plainPoints(SampleBatch& batch, int x0, int x1) const {
        // The v values come from renderRow, which must have filled rowV for this row. For strata 2
        // and width 100, pixel 10 gets u = 10.25 / 100 and 10.75 / 100. onFace is set because
        // renderRow reads it for every sheet.
        const int n = strata_;
        host::Vector3* point = batch.points.data();
        for (int x = x0; x < x1; ++x) {
            batch.onFace[static_cast<std::size_t>(x - x0)] = true;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                    *point++ = host::Vector3{(x + offsets_[static_cast<std::size_t>(i)]) / width_,
                                             batch.rowV[static_cast<std::size_t>(j)], 0.0};
        }
        return static_cast<int>(point - batch.points.data());
    }

    // Any other sheet's: each sub-sample looks where the sheet says, with the footprint of its patch. A
    // pixel outside every face is black and its sub-samples are not taken.
    int sheetPoints(SampleBatch& batch, int x0, int x1, int y) const {
        const int n = strata_;
        const bool footprintsFilled = batch.footprintRows.samePerPixel();
        int count = 0;
        for (int x = x0; x < x1; ++x) {
            const int first = count;
            // Written at the pixel's first point, so that footprints and points keep the same
            // index even after pixels were dropped. Otherwise renderRow has filled them for the
            // row already.
            if (!footprintsFilled)
                batch.footprintRows.fillPixel(x, batch.footprints.data() + first);
            bool onFace = true;
            for (int j = 0; j < n && onFace; ++j) {
                for (int i = 0; i < n; ++i) {
                    TexturePoint point;
                    if (!sheet_.texturePoint(x, offsets_[static_cast<std::size_t>(i)], y,
                                             offsets_[static_cast<std::size_t>(j)], point)) {
                        onFace = false;
                        break;
                    }
                    batch.points[static_cast<std::size_t>(count++)] = host::Vector3{point.u, point.v, 0.0};
                }
            }
            batch.onFace[static_cast<std::size_t>(x - x0)] = onFace;
            // Takes back the points of a pixel that missed part way, so the next pixel overwrites
            // them: after one full pixel of 4, a miss at count 6 returns to 4.
            if (!onFace)
                count = first;
        }
        return count;
    }

    // Renders handed-over row number `row` into its slot; false when stopped on the way.
    bool renderRow(SampleBatch& batch, int row) {
        // With firstRow 10 and 5 rows, bottom-up order maps row 0 to y = 14 and row 4 to y = 10.
        const int y = firstRow_ + (bottomUp_ ? height_ - 1 - row : row);
        host::Color* out = ring_.data() + slotOf(row) * static_cast<std::size_t>(width_);
        const bool plain = sheet_.isPlainTexture();
        const int sheetHeight = sheet_.height();
        const int n = strata_;
        const int perPixel = n * n;
        const int pixelsPerBatch = batch.capacity() / perPixel;
        std::vector<double>& rowV = batch.rowV;
        // Divided by the height of the whole sheet, not of the band, so a row looks at the same
        // place whichever band holds it.
        for (int j = 0; j < n; ++j)
            rowV[static_cast<std::size_t>(j)] = (y + offsets_[static_cast<std::size_t>(j)]) / sheetHeight;
        // Must come before fillRow and fillPixel, which are not told the row themselves.
        batch.footprintRows.prepareRow(y);
        if (batch.footprintRows.samePerPixel())
            batch.footprintRows.fillRow(batch.footprints);
        for (int x0 = 0; x0 < width_; x0 += pixelsPerBatch) {
            // Checked per batch of pixels: with many samples a row can take a while.
            if (stopping())
                return false;
            const int x1 = std::min(width_, x0 + pixelsPerBatch);
            const int count = plain ? plainPoints(batch, x0, x1) : sheetPoints(batch, x0, x1, y);
            host::SampleBlockRecord block;
            block.points = batch.points.data();
            block.colors = batch.colors.data();
            // May be 0 when the whole batch lies outside every face; the shader is called all the
            // same.
            block.count = count;
            block.footprints = batch.footprints.data();
            // The render threads call this on one shared shader at the same time, each with the
            // buffers of its own batch.
            shader_.sampleBlock(block);

            // The colours are packed like the points, so this moves on only past pixels that were
            // sampled.
            const host::Color* next = batch.colors.data();
            for (int x = x0; x < x1; ++x) {
                if (!batch.onFace[static_cast<std::size_t>(x - x0)]) {
                    out[x] = host::Color{};
                    continue;
                }
                out[x] = resolvePixel(next, perPixel, pixels_);
                next += perPixel;
            }
        }
        return true;
    }

    host::BaseShader& shader_;
    const Sheet& sheet_;
    int width_;
    int height_; // the rows of the band
    int firstRow_;
    int strata_;
    bool bottomUp_;
    PixelResolve pixels_;
    const std::atomic<bool>& cancel_;
    int window_ = 0;
    std::vector<host::Color> ring_;
    std::unique_ptr<std::atomic<int>[]> slotRow_; // the row each slot holds once finished, else -1
    std::vector<double> offsets_;
    // Counts in hand-over order from 0, not in sheet rows; renderRow turns it into y.
    std::atomic<int> nextRow_{0};
    int delivered_ = 0; // written under mutex_, read by the delivering thread freely
    std::mutex mutex_;
    std::condition_variable roomFreed_;
    std::condition_variable rowFinished_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
};

} // namespace

int strataPerSide(int samples) {
    // Multiplying back is the real test: 9 gives 3, while 8 also rounds to 3 but 3 * 3 is not 8,
    // so the answer is 0.
    if (samples < 1)
        return 0;
    int n = static_cast<int>(std::lround(std::sqrt(static_cast<double>(samples))));
    return n * n == samples ? n : 0;
}

double subSampleU(int x, int i, int n, int width) {
    return (x + (i + 0.5) / n) / width;
}

double subSampleV(int y, int j, int n, int height) {
    return (y + (j + 0.5) / n) / height;
}

void checkRenderStart(host::Int32 answer) {
    // Tested first, since the general check for a non-zero answer would catch it as well.
    if (answer == host::RENDER_START_OUT_OF_MEMORY)
        throw OutOfMemoryError("not enough memory to render (the shader's render start answered " +
                               std::to_string(answer) + ")");
    if (answer != 0)
        throw InputError("the shader refused to start rendering (answer " + std::to_string(answer) + ")");
}

namespace {

// Asked from this thread, before any sample.
void listStars(host::BaseShader& shader, StarListing& listing) {
    host::StarListRecord record;
    record.belowMagnitude = listing.belowMagnitude;
    listing.stars.clear();
    // The callback captures nothing, so it reaches the list through this pointer.
    record.context = &listing.stars;
    record.accept = [](void* context, const host::ListedStar& star) {
        static_cast<std::vector<host::ListedStar>*>(context)->push_back(star);
    };
    shader.sendMessage(host::msg::LIST_STARS, &record);
    // The shader's own reason comes before the general message; layers is set only once both
    // checks pass.
    if (!record.refusal.empty())
        throw InputError("--star-list: " + record.refusal);
    if (!record.answered)
        throw InputError("--star-list: the shader lists no stars");
    listing.layers = record.listing;
}

} // namespace

bool renderSheet(host::BaseShader& shader, host::Document* document, const Sheet& sheet,
                 const BandRenderOptions& options, const RowDelivery& deliver,
                 const std::atomic<bool>& cancel) {
    // Also keeps a strata count of 0 from reaching the divisions in WindowedRender and
    // SampleBatch.
    if (strataPerSide(options.samples) == 0)
        throw UsageError("--samples " + std::to_string(options.samples) +
                         ": must be a square number (1, 4, 9, 16, ...)");
    int threads =
        options.threads > 0 ? options.threads : static_cast<int>(std::thread::hardware_concurrency());
    // hardware_concurrency may answer 0, which becomes 1, and threads beyond the number of rows
    // would find no work: 16 threads for 5 rows become 5.
    threads = std::clamp(threads, 1, bandRows(sheet, options));
    BandRenderOptions sized = options;
    sized.threads = threads;
    WindowedRender render(shader, sheet, sized, cancel);

    host::RenderInitRecord init;
    init.document = document;
    init.cancelled = &cancel;
    if (options.starListing)
        init.leftOutBelowMagnitude = options.starListing->belowMagnitude;
    const host::Int32 started = shader.initRender(init);
    // Made before the answer is checked, so that freeRender also runs after a refused start.
    RenderSession session(shader);
    checkRenderStart(started);
    if (options.starListing)
        listStars(shader, *options.starListing);

    ProgressBar progress(options.progress, render.height());
    // Threads the system will not give (out of memory, a limit on processes) are done without; with
    // none at all this thread renders the rows itself.
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        try {
            pool.emplace_back([&render] { render.work(); });
        } catch (const std::system_error&) {
            break;
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    // Held until the threads are joined: they use render by reference, and destroying a joinable
    // std::thread would end the program.
    std::exception_ptr failure;
    try {
        render.deliverAll(deliver, progress, pool.empty());
    } catch (...) {
        failure = std::current_exception();
    }
    render.stopWaiters();
    for (std::thread& t : pool)
        t.join();
    progress.finish(render.complete());
    if (failure)
        std::rethrow_exception(failure);
    // Asked before complete(), as a failed thread also stops the delivery and a plain false would
    // read as a cancel.
    if (render.failed())
        throw OutOfMemoryError("not enough memory to render");
    // A cancel that arrives after the last row was delivered still counts as a complete render.
    return render.complete();
}

} // namespace nightdust::app
