#pragma once

#include "image_encoder.h"

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>

namespace nightdust::encoding {

// Encodes each piece of the image on the thread that finishes its last row, so the file is encoded
// while later rows still render and the encoding is spread over every render thread. Rows that come
// without their non-black mask are marked in a mask of the scheduler's own by the thread that reports
// them.
class PieceScheduler final : public RowObserver {
public:
    explicit PieceScheduler(ImageEncoder& encoder);

    void rowsFinished(const ImageRows& image, int first, int count) override;

    // After the last row: encodes the pieces no thread encoded yet, and rethrows the first failure.
    void finish(const ImageRows& image);

private:
    // The mask of these rows, marked.
    const NonBlackMask& markedMask(const ImageRows& image, int first, int count);
    void encode(const ImageRows& image, const NonBlackMask& nonBlack, int piece);
    void noteFailure();

    ImageEncoder& encoder_;
    std::once_flag ownMaskMade_;
    NonBlackMask ownMask_;                         // made when the first rows without a mask come
    std::unique_ptr<std::atomic<int>[]> rowsLeft_; // per piece; the thread that takes it to 0 encodes it
    std::unique_ptr<std::atomic<bool>[]> encoded_;
    std::mutex failureMutex_;
    std::exception_ptr failure_;
};

// Encodes every piece of a finished image, on one thread per core.
void encodeWholeImage(ImageEncoder& encoder, const ImageRows& image);

} // namespace nightdust::encoding
