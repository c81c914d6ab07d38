#include "file_render_job.h"

#include "image_job.h"
#include "image_writers.h"

#include <exception>
#include <new>

namespace nightdust::app::editor {

FileRenderJob::~FileRenderJob() {
    cancel();
    if (thread_.joinable())
        thread_.join();
}

bool FileRenderJob::start(Request request) {
    const std::lock_guard lock(mutex_);
    if (running_)
        return false;
    if (thread_.joinable())
        thread_.join(); // the last one has ended: it cleared running_ as its final step
    running_ = true;
    done_ = false;
    error_.reset();
    output_ = request.outputShown;
    height_ = request.height;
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
        Scene scene = sceneForRendering(request.documentText, request.shownName, request.folder);
        const ImageFormat format = imageFormatFor(request.output);
        const std::unique_ptr<ImageEncoder> encoder = makeImageEncoder(format, request.width, request.height);
        if (renderEncoded(scene, *encoder, request.samples, cancel_, &rowsDone_) && !cancel_)
            writeEncodedImage(*encoder, request.output);
        else
            error = "cancelled";
    } catch (const std::bad_alloc&) {
        error = request.outputShown + ": out of memory; nothing was written";
    } catch (const std::exception& e) {
        error = e.what();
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
    status.progress = done_ ? 1.0 : height_ > 0 ? static_cast<double>(rowsDone_.load()) / height_ : 0.0;
    if (status.progress > 1.0)
        status.progress = 1.0;
    return status;
}

} // namespace nightdust::app::editor
