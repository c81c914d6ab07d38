/*
 * Runs one export at a time on its own thread: start() records the job and launches run(), which
 * renders and then publishes the outcome, while status() copies the state out for a caller. The
 * flags, error and output name are shared under mutex_. The row counter and the cancel flag are
 * atomics instead, so the render can use them without holding up status() or cancel().
 */
#include "app/editor/file_render_job.h"

#include "app/editor/image_job.h"
#include "app/export/export_options.h"

#include <exception>
#include <new>

namespace nightdust::app::editor {

FileRenderJob::~FileRenderJob() {
    // Cancelling comes first so that the join need not wait for a whole render. The join itself is
    // required: destroying a joinable std::thread terminates the program.
    cancel();
    if (thread_.joinable())
        thread_.join();
}

bool FileRenderJob::start(Request request) {
    const std::lock_guard lock(mutex_);
    if (running_)
        return false;
    // Even an ended thread stays joinable, and assigning over it would terminate the program.
    // Joining under mutex_ cannot deadlock, because run() needs the lock no more once running_ is
    // false.
    if (thread_.joinable())
        thread_.join(); // the last one has ended: it cleared running_ as its final step
    running_ = true;
    done_ = false;
    error_.reset();
    output_ = request.outputShown;
    height_ = Sheet(request.request.projection).height();
    rowsDone_ = 0;
    cancel_ = false;
    thread_ = std::thread(&FileRenderJob::run, this, std::move(request));
    return true;
}

void FileRenderJob::cancel() {
    cancel_ = true;
}

void FileRenderJob::run(Request request) {
    std::optional<std::string> error;
    try {
        // As `render` writes it: the same layouts, formats and colour, streamed to the file.
        Scene scene = sceneForRendering(request.documentText, request.shownName, request.folder);
        const auto [textureWidth, textureHeight] = textureSizeFor(request.request.projection);
        scene.prepareRenderSettings(textureWidth, textureHeight);
        request.request.rowsWritten = &rowsDone_;
        renderExport(scene, request.request, cancel_);
    } catch (const std::bad_alloc&) {
        error = request.outputShown + ": out of memory; nothing was written";
    } catch (const std::exception& e) {
        // After cancel(), an exception that ends the render is reported as "cancelled", whatever
        // its own text says.
        error = cancel_ ? std::string("cancelled") : std::string(e.what());
    }
    const std::lock_guard lock(mutex_);
    error_ = std::move(error);
    done_ = !error_;
    running_ = false;
}

FileRenderJob::Status FileRenderJob::status() const {
    const std::lock_guard lock(mutex_);
    Status status;
    status.running = running_;
    status.done = done_;
    status.error = error_;
    status.output = output_;
    // With height_ 800 and 200 rows done this is 0.25. A finished job reports 1.0 whatever the
    // counter says, and a height of 0 gives 0 instead of a division by zero.
    status.progress = done_ ? 1.0 : height_ > 0 ? static_cast<double>(rowsDone_.load()) / height_ : 0.0;
    if (status.progress > 1.0)
        status.progress = 1.0;
    return status;
}

} // namespace nightdust::app::editor
