#include "image_writers.h"

#include "app_errors.h"
#include "atomic_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace nightdust::app {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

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
        encoding::encodeWholeImage(*encoder, image.rows());
    } catch (const std::bad_alloc&) {
        throw InputError(file.string() + ": cannot write: out of memory");
    }
    writeEncodedImage(*encoder, file);
}

} // namespace nightdust::app
