/*
 * Renders the document to PNG bytes in memory and drops a render once a newer request replaces it.
 * Each channel's slot holds its latest job; a request puts its own job there, cancels the one
 * before, waits its turn and only then copies the document. jobMutex_ guards the slots but is not
 * held while rendering, so a cancel can reach a running job.
 */
#include "app/editor/preview_renderer.h"

#include "app/editor/image_job.h"
#include "app/export/export_options.h"
#include "app/export/sky_export.h"

#include <chrono>

namespace nightdust::app::editor {

std::optional<PreviewRenderer::Image> PreviewRenderer::render(int width, int height, int samples, Kind kind) {
    ProjectionSettings projection;
    projection.width = width;
    projection.height = height;
    return render(projection, samples, kind, Channel::Texture);
}

std::optional<PreviewRenderer::Image> PreviewRenderer::render(const ProjectionSettings& projection,
                                                              int samples, Kind kind, Channel channel) {
    Slot& slot = slots_[static_cast<std::size_t>(channel)];
    std::shared_ptr<Job>& running = slot.running;
    auto job = std::make_shared<Job>();
    job->kind = kind;
    {
        const std::lock_guard lock(jobMutex_);
        if (running)
            running->cancel = true;
        running = job;
    }
    // The cancelled render ends within a band of rows; requests that came meanwhile cancelled this one.
    const std::lock_guard rendering(slot.renderMutex);
    EditorDocument::Snapshot snapshot;
    {
        const std::lock_guard lock(jobMutex_);
        // If request 3 arrives while 2 still waits for 1 to end, it has cancelled 2, which leaves
        // here without loading a scene.
        if (job->cancel)
            return std::nullopt;
        snapshot = document_.snapshot();
        job->version = snapshot.version;
    }
    // Starts after the wait for the channel, so waiting is not counted.
    const auto start = std::chrono::steady_clock::now();
    std::optional<Image> image;
    try {
        Scene scene = sceneForRendering(snapshot.text, document_.file().string(), document_.folder());
        const auto [textureWidth, textureHeight] = textureSizeFor(projection);
        scene.prepareRenderSettings(textureWidth, textureHeight);
        // `render -o preview.png --width W --height H --samples N` (with the camera's options for a
        // view), written to memory: the band renderer on every core (threads 0).
        ExportRequest request;
        request.projection = projection;
        request.output = "preview.png";
        request.samples = samples;
        std::optional<std::string> png = renderToMemory(scene, request, job->cancel);
        if (png && !job->cancel) {
            image.emplace();
            image->png = std::move(*png);
            image->version = snapshot.version;
            image->milliseconds =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
    } catch (...) {
        const std::lock_guard lock(jobMutex_);
        if (running == job)
            running.reset();
        throw;
    }
    const std::lock_guard lock(jobMutex_);
    // A newer request may hold the slot by now; clearing it regardless would put that job out of
    // reach of cancels.
    if (running == job)
        running.reset();
    return image;
}

void PreviewRenderer::documentChanged() {
    const std::uint64_t version = document_.version();
    const std::lock_guard lock(jobMutex_);
    for (Slot& slot : slots_) {
        const std::shared_ptr<Job>& running = slot.running;
        // A copy of version 4 stops once the document is at 5. A job still at version 0 goes on,
        // as it will copy the newer text anyway.
        if (running && running->kind == Kind::Refinement && running->version != 0 &&
            running->version < version)
            running->cancel = true;
    }
}

void PreviewRenderer::cancel() {
    // Only sets flags, without waiting for the renders to end; a request made afterwards still
    // runs.
    const std::lock_guard lock(jobMutex_);
    for (Slot& slot : slots_)
        if (slot.running)
            slot.running->cancel = true;
}

} // namespace nightdust::app::editor
