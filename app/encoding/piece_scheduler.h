#pragma once

#include "../renderer.h"
#include "image_encoder.h"

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>

namespace nightdust::app {

// Encodes each piece of the image on the render thread that finishes its last row, so the file is
// encoded while later rows still render and the encoding is spread over every render thread.
class PieceScheduler final : public RowObserver {
public:
    explicit PieceScheduler(ImageEncoder& encoder);

    void rowsFinished(const RenderedImage& image, int first, int count) override;

    // After the render: encodes the pieces no thread encoded yet, and rethrows the first failure.
    void finish(const RenderedImage& image);

private:
    void encode(const RenderedImage& image, int piece);

    ImageEncoder& encoder_;
    std::unique_ptr<std::atomic<int>[]> rowsLeft_; // per piece; the thread that takes it to 0 encodes it
    std::unique_ptr<std::atomic<bool>[]> encoded_;
    std::mutex failureMutex_;
    std::exception_ptr failure_;
};

} // namespace nightdust::app
