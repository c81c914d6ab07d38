#include "image_writers.h"

#include "app_errors.h"
#include "atomic_file.h"
#include "encoding/image_encoder.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace nightdust::app {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Encodes every piece, handing them to one thread per core as the threads become free.
void encodeAllPieces(ImageEncoder& encoder, const RenderedImage& image) {
    std::atomic<int> next{0};
    std::mutex failureMutex;
    std::exception_ptr failure;
    const auto work = [&] {
        try {
            for (int piece = next++; piece < encoder.pieceCount(); piece = next++)
                encoder.encodePiece(image, piece);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure)
                failure = std::current_exception();
            next = encoder.pieceCount();
        }
    };
    const int threads =
        std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, encoder.pieceCount());
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& thread : pool)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

ImageFormat imageFormatFor(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".png")
        return ImageFormat::Png;
    if (ext == ".exr")
        return ImageFormat::Exr;
    if (ext == ".pfm")
        return ImageFormat::Pfm;
    throw UsageError(file.string() + ": unknown image format '" + file.extension().string() +
                     "' (use .png, .exr or .pfm)");
}

void writeEncodedImage(const ImageEncoder& encoder, const std::filesystem::path& file) {
    const std::string shownName = file.string();
    writeFileAtomically(file, [&](const std::filesystem::path& temporary) {
        std::unique_ptr<std::FILE, FileCloser> out(std::fopen(temporary.c_str(), "wb"));
        if (!out)
            throw InputError(shownName + ": cannot write: " + std::strerror(errno));
        const bool written = encoder.writeTo(out.get()) && std::ferror(out.get()) == 0;
        const int savedErrno = errno;
        if (std::fclose(out.release()) != 0 || !written)
            throw InputError(shownName + ": cannot write: " + std::strerror(written ? errno : savedErrno));
    });
}

void writeImage(const RenderedImage& image, const std::filesystem::path& file, ImageFormat format) {
    const std::unique_ptr<ImageEncoder> encoder = makeImageEncoder(format, image.width, image.height);
    try {
        encodeAllPieces(*encoder, image);
    } catch (const std::bad_alloc&) {
        throw InputError(file.string() + ": cannot write: out of memory");
    }
    writeEncodedImage(*encoder, file);
}

} // namespace nightdust::app
