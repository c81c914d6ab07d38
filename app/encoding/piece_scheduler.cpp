#include "piece_scheduler.h"

#include <algorithm>

namespace nightdust::app {

PieceScheduler::PieceScheduler(ImageEncoder& encoder)
    : encoder_(encoder),
      rowsLeft_(std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(encoder.pieceCount()))),
      encoded_(std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(encoder.pieceCount()))) {
    for (int piece = 0; piece < encoder.pieceCount(); ++piece) {
        const int first = piece * encoder.rowsPerPiece();
        rowsLeft_[static_cast<std::size_t>(piece)] =
            std::min(encoder.rowsPerPiece(), encoder.height() - first);
        encoded_[static_cast<std::size_t>(piece)] = false;
    }
}

void PieceScheduler::rowsFinished(const RenderedImage& image, int first, int count) {
    const int rows = encoder_.rowsPerPiece();
    for (int row = first; row < first + count;) {
        const int piece = row / rows;
        const int inPiece = std::min(first + count, (piece + 1) * rows) - row;
        // acq_rel: the thread that encodes sees every other thread's pixels of the piece.
        if (rowsLeft_[static_cast<std::size_t>(piece)].fetch_sub(inPiece, std::memory_order_acq_rel) ==
            inPiece)
            encode(image, piece);
        row += inPiece;
    }
}

void PieceScheduler::encode(const RenderedImage& image, int piece) {
    try {
        encoder_.encodePiece(image, piece);
        encoded_[static_cast<std::size_t>(piece)].store(true, std::memory_order_release);
    } catch (...) {
        const std::lock_guard<std::mutex> lock(failureMutex_);
        if (!failure_)
            failure_ = std::current_exception();
    }
}

void PieceScheduler::finish(const RenderedImage& image) {
    {
        const std::lock_guard<std::mutex> lock(failureMutex_);
        if (failure_)
            std::rethrow_exception(failure_);
    }
    for (int piece = 0; piece < encoder_.pieceCount(); ++piece)
        if (!encoded_[static_cast<std::size_t>(piece)].load(std::memory_order_acquire))
            encoder_.encodePiece(image, piece);
}

} // namespace nightdust::app
