/*
 * Turns reports of finished rows into encoded pieces. Each report marks its rows if the image
 * brings no mask, then lowers the row counters of the pieces it touches, and the report that
 * brings a counter to zero encodes that piece on its own thread. Exceptions on the way are stored,
 * and finish rethrows the first one, so it must run after all reports have returned.
 */
#include "piece_scheduler.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace nightdust::encoding {

PieceScheduler::PieceScheduler(ImageEncoder& encoder)
    : encoder_(encoder),
      rowsLeft_(std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(encoder.pieceCount()))),
      encoded_(std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(encoder.pieceCount()))) {
    for (int piece = 0; piece < encoder.pieceCount(); ++piece) {
        rowsLeft_[static_cast<std::size_t>(piece)] = encoder.rowCount(piece);
        encoded_[static_cast<std::size_t>(piece)] = false;
    }
}

const NonBlackMask& PieceScheduler::markedMask(const ImageRows& image, int first, int count) {
    if (image.nonBlack)
        return *image.nonBlack;
    // Several threads may bring the first rows at once; one makes the mask and the others wait
    // until it is there.
    std::call_once(ownMaskMade_, [&] { ownMask_ = NonBlackMask(encoder_.width(), encoder_.height()); });
    ownMask_.markRows(image, first, count);
    return ownMask_;
}

// Each row must be reported once only, since the counters record how many rows are left and not
// which.
void PieceScheduler::rowsFinished(const ImageRows& image, int first, int count) {
    const NonBlackMask* nonBlack = nullptr;
    try {
        nonBlack = &markedMask(image, first, count);
    } catch (...) {
        noteFailure(); // these pieces are never encoded; finish() passes the failure on
        return;
    }
    const int rows = encoder_.rowsPerPiece();
    for (int row = first; row < first + count;) {
        const int piece = row / rows;
        // A report may span pieces: with 16 rows a piece, rows 10 to 19 take 6 from piece 0 and
        // then 4 from piece 1.
        const int inPiece = std::min(first + count, (piece + 1) * rows) - row;
        // acq_rel: the thread that encodes sees every other thread's pixels and mask rows of the piece.
        if (rowsLeft_[static_cast<std::size_t>(piece)].fetch_sub(inPiece, std::memory_order_acq_rel) ==
            inPiece)
            encode(image, *nonBlack, piece);
        row += inPiece;
    }
}

void PieceScheduler::encode(const ImageRows& image, const NonBlackMask& nonBlack, int piece) {
    try {
        encoder_.encodePiece({piece, image, nonBlack});
        encoded_[static_cast<std::size_t>(piece)].store(true, std::memory_order_release);
    } catch (...) {
        noteFailure();
    }
}

// Call only from a catch block, where current_exception holds the failure. Later failures are
// dropped.
void PieceScheduler::noteFailure() {
    const std::lock_guard<std::mutex> lock(failureMutex_);
    if (!failure_)
        failure_ = std::current_exception();
}

void PieceScheduler::finish(const ImageRows& image) {
    {
        const std::lock_guard<std::mutex> lock(failureMutex_);
        if (failure_)
            std::rethrow_exception(failure_);
    }
    // Reached only without a failure, so what is left are pieces whose rows were not all reported.
    for (int piece = 0; piece < encoder_.pieceCount(); ++piece)
        if (!encoded_[static_cast<std::size_t>(piece)].load(std::memory_order_acquire))
            encoder_.encodePiece(
                {piece, image, markedMask(image, encoder_.firstRow(piece), encoder_.rowCount(piece))});
}

void encodeWholeImage(ImageEncoder& encoder, const ImageRows& image) {
    PieceScheduler scheduler(encoder);
    // The atomic increment hands each piece to exactly one thread.
    std::atomic<int> next{0};
    // Each piece reported whole: marked and encoded by the thread that takes it.
    const auto work = [&] {
        for (int piece = next++; piece < encoder.pieceCount(); piece = next++)
            scheduler.rowsFinished(image, encoder.firstRow(piece), encoder.rowCount(piece));
    };
    // hardware_concurrency may return 0, hence the lower bound; the max keeps the upper bound from
    // falling below it when there are no pieces.
    const int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1,
                                   std::max(1, encoder.pieceCount()));
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break; // fewer threads do the same work
        }
    }
    // The calling thread works too, so the pieces get done even if no other thread could start.
    work();
    for (std::thread& thread : pool)
        thread.join();
    scheduler.finish(image);
}

} // namespace nightdust::encoding
