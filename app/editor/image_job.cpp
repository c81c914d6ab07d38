#include "image_job.h"

#include "app_errors.h"
#include "renderer.h"
#include "scene_document.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace nightdust::app::editor {

Scene sceneForRendering(const std::string& documentText, const std::string& shownName,
                        const std::filesystem::path& folder) {
    const Json document = Json::parse(documentText);
    return loadSceneJson(document, shownName, folder, MissingImages::Refused);
}

namespace {

// Hands rows to the scheduler and, when asked, counts them.
class RowSink final : public RowObserver {
public:
    RowSink(PieceScheduler& scheduler, std::atomic<int>* rowsDone)
        : scheduler_(scheduler), rowsDone_(rowsDone) {}
    void rowsFinished(const encoding::ImageRows& image, int first, int count) override {
        scheduler_.rowsFinished(image, first, count);
        if (rowsDone_)
            rowsDone_->fetch_add(count, std::memory_order_relaxed);
    }

private:
    PieceScheduler& scheduler_;
    std::atomic<int>* rowsDone_;
};

} // namespace

bool renderEncoded(Scene& scene, ImageEncoder& encoder, int samples, const std::atomic<bool>& cancel,
                   std::atomic<int>* rowsDone) {
    scene.prepareRenderSettings(encoder.width(), encoder.height());
    RenderOptions options;
    options.width = encoder.width();
    options.height = encoder.height();
    options.samples = samples;
    PieceScheduler scheduler(encoder);
    RowSink sink(scheduler, rowsDone);
    options.rowObserver = &sink;
    std::optional<RenderedImage> image = renderImage(scene.shader(), &scene.document(), options, cancel);
    if (!image || cancel.load())
        return false;
    try {
        scheduler.finish(*image);
    } catch (const std::bad_alloc&) {
        throw InputError("cannot encode the image: out of memory");
    }
    return true;
}

std::string encodedBytes(const ImageEncoder& encoder) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* memory = ::open_memstream(&buffer, &size);
    if (!memory)
        throw std::bad_alloc();
    const bool written = encoder.writeTo(memory);
    const bool closed = std::fclose(memory) == 0;
    std::string bytes;
    if (written && closed && buffer)
        bytes.assign(buffer, size);
    std::free(buffer);
    if (!written || !closed)
        throw InputError("cannot encode the image: out of memory");
    return bytes;
}

} // namespace nightdust::app::editor
