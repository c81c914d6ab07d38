/*
 * Picks an image encoder format from a file name and writes encoded images to disk atomically. A
 * whole image is encoded in memory first and then passed to the same file-writing step that
 * callers with a finished encoder use directly.
 */
#include "image_writers.h"

#include "app_errors.h"
#include "atomic_file.h"
#include "export_format.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace nightdust::app {

ImageFormat imageFormatFor(const std::filesystem::path& file) {
    switch (fileKindFor(file)) {
    case FileKind::Png:
        return ImageFormat::Png;
    case FileKind::Exr:
        return ImageFormat::Exr;
    case FileKind::Pfm:
        return ImageFormat::Pfm;
    case FileKind::Hdr:
        break;
    }
    // Reached by .hdr, a known file kind that has no encoder here.
    throw UsageError("-o " + file.string() + ": these encoders write .png, .exr and .pfm");
}

void writeEncodedImage(const ImageEncoder& encoder, const std::filesystem::path& file) {
    const std::string shownName = file.string();
    writeFileAtomically(file, [&](std::FILE* out) {
        // Output is buffered, so the stream's error flag is checked as well as the encoder's own
        // answer.
        if (!encoder.writeTo(out) || std::ferror(out) != 0)
            throw InputError(shownName + ": cannot write: " + std::strerror(errno));
    });
}

void writeImage(const RenderedImage& image, const std::filesystem::path& file, ImageFormat format) {
    const std::unique_ptr<ImageEncoder> encoder = makeImageEncoder(format, image.width, image.height);
    try {
        // Encoding ends before the target is opened, so running out of memory here leaves an
        // existing file alone.
        encoding::encodeWholeImage(*encoder, image.rows());
    } catch (const std::bad_alloc&) {
        throw InputError(file.string() + ": cannot write: out of memory");
    }
    writeEncodedImage(*encoder, file);
}

} // namespace nightdust::app
