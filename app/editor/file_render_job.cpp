/*
 * Renders a document to a file on a background thread and reports how far it is. start() moves the
 * request into the thread, run() renders it and records the outcome, and status() combines that
 * outcome with the row count. The mutex guards the plain fields, while the row count and the
 * cancel flag are atomics that the render can use without the lock.
 */
#include "app/editor/file_render_job.h"

#include "app/editor/image_job.h"
#include "app/export/export_options.h"
#include "app/system/app_errors.h"

#include <exception>
#include <new>

namespace nightdust::app::editor {

std::string FileRenderJob::failureMessage(std::exception_ptr failure, const std::string& output) const {
    // bad_alloc is a std::exception too, so its handler must come first to give a message of its
    // own, even after a cancel.
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return "not enough memory to write " + output + "; nothing was written";
    } catch (const std::exception& e) {
        return cancel_ ? std::string("cancelled") : std::string(e.what());
    } catch (...) {
        return "the render failed; nothing was written";
    }
}

FileRenderJob::~FileRenderJob() {
    // Destroying a joinable std::thread would terminate the program, so the destructor raises the
    // flag and waits for run() to return.
    cancel();
    if (thread_.joinable())
        thread_.join();
}

bool FileRenderJob::start(Request request) {
    const std::lock_guard lock(mutex_);
    if (running_)
        return false;
    // Joining under the lock cannot deadlock: running_ was read as false, so run() has already
    // left its locked section.
    if (thread_.joinable())
        thread_.join(); // the last one has ended: it cleared running_ as its final step
    running_ = true;
    done_ = false;
    error_.reset();
    output_ = request.outputShown;
    height_ = Sheet(request.request.projection).height();
    rowsDone_ = 0;
    cancel_ = false;
    try {
        thread_ = std::thread(&FileRenderJob::run, this, std::move(request));
    } catch (const std::exception&) {
        running_ = false; // else every later render would be refused as running already
        throw OutOfMemoryError("not enough memory or threads to start the render; nothing was written");
    }
    return true;
}

void FileRenderJob::cancel() {
    cancel_ = true;
}

void FileRenderJob::run(Request request) {
    std::optional<std::string> error;
    bool shortOfMemory = false;
    try {
        // As `render` writes it: the same layouts, formats and colour, streamed to the file.
        Scene scene = sceneForRendering(request.documentText, request.shownName, request.folder);
        const auto [textureWidth, textureHeight] = textureSizeFor(request.request.projection);
        scene.prepareRenderSettings(textureWidth, textureHeight);
        request.request.rowsWritten = &rowsDone_;
        renderExport(scene, request.request, cancel_);
    } catch (...) {
        // Making the message may itself find no memory: then the status says so in words of its own.
        try {
            error = failureMessage(std::current_exception(), request.outputShown);
        } catch (...) {
            shortOfMemory = true;
        }
    }
    // One locked section publishes the whole outcome, so status() cannot see a render that has
    // ended but has no result yet.
    const std::lock_guard lock(mutex_);
    error_ = std::move(error);
    withoutMessage_ = shortOfMemory;
    done_ = !error_ && !shortOfMemory;
    running_ = false;
}

FileRenderJob::Status FileRenderJob::status() const {
    const std::lock_guard lock(mutex_);
    Status status;
    status.running = running_;
    status.done = done_;
    status.error = withoutMessage_
                       ? std::optional<std::string>("not enough memory to render; nothing was written")
                       : error_;
    status.output = output_;
    // With 300 of 1200 rows written this gives 0.25; a height of zero gives 0 instead of a
    // division by zero.
    status.progress = done_ ? 1.0 : height_ > 0 ? static_cast<double>(rowsDone_.load()) / height_ : 0.0;
    if (status.progress > 1.0)
        status.progress = 1.0;
    return status;
}

} // namespace nightdust::app::editor
