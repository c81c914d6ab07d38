/*
 * Renders the document to a PNG in memory, letting a newer request displace an older one. Each
 * request first makes its job running_ and cancels the job it replaces, then waits its turn on
 * renderMutex_, so of several waiting requests only the newest goes on to render. jobMutex_ is
 * held briefly and released before waiting for renderMutex_; holding it while waiting would
 * deadlock with the render that needs it to finish.
 */
#include "app/editor/preview_renderer.h"

#include "app/editor/image_job.h"
#include "app/export/sky_export.h"

#include <chrono>

namespace nightdust::app::editor {

std::optional<PreviewRenderer::Image> PreviewRenderer::render(int width, int height, int samples, Kind kind) {
    auto job = std::make_shared<Job>();
    job->kind = kind;
    {
        const std::lock_guard lock(jobMutex_);
        if (running_)
            running_->cancel = true;
        running_ = job;
    }
    // The cancelled render ends within a band of rows; requests that came meanwhile cancelled this one.
    const std::lock_guard rendering(renderMutex_);
    EditorDocument::Snapshot snapshot;
    {
        // The copy and its version are recorded under one lock, so documentChanged() sees either
        // version 0, with the copy still to come, or the version actually being rendered.
        const std::lock_guard lock(jobMutex_);
        if (job->cancel)
            return std::nullopt;
        snapshot = document_.snapshot();
        job->version = snapshot.version;
    }
    // The clock starts after the wait for the previous render, so the time reported covers this
    // one alone.
    const auto start = std::chrono::steady_clock::now();
    std::optional<Image> image;
    try {
        Scene scene = sceneForRendering(snapshot.text, document_.file().string(), document_.folder());
        scene.prepareRenderSettings(width, height);
        // `render -o preview.png --width W --height H --samples N`, written to memory: the band renderer
        // on every core (threads 0).
        ExportRequest request;
        request.projection.width = width;
        request.projection.height = height;
        request.output = "preview.png";
        request.samples = samples;
        std::optional<std::string> png = renderToMemory(scene, request, job->cancel);
        // A cancel may arrive just as the PNG is completed; the image is dropped then too.
        if (png && !job->cancel) {
            image.emplace();
            image->png = std::move(*png);
            image->version = snapshot.version;
            image->milliseconds =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
    } catch (...) {
        const std::lock_guard lock(jobMutex_);
        // A newer request may have taken the slot already. Clearing it regardless would leave that
        // job out of reach of cancel() and documentChanged().
        if (running_ == job)
            running_.reset();
        throw;
    }
    const std::lock_guard lock(jobMutex_);
    if (running_ == job)
        running_.reset();
    return image;
}

void PreviewRenderer::documentChanged() {
    const std::uint64_t version = document_.version();
    const std::lock_guard lock(jobMutex_);
    // A refinement of version 7 stops once the document is at 8. A job still at version 0 is
    // spared, since the copy it will take already includes the change.
    if (running_ && running_->kind == Kind::Refinement && running_->version != 0 &&
        running_->version < version)
        running_->cancel = true;
}

void PreviewRenderer::cancel() {
    const std::lock_guard lock(jobMutex_);
    if (running_)
        running_->cancel = true;
}

} // namespace nightdust::app::editor
