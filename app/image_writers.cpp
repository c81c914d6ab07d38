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

ImageFormat imageFormatFor(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".png")
        return ImageFormat::Png;
    if (ext == ".exr")
        return ImageFormat::Exr;
    if (ext == ".pfm")
        return ImageFormat::Pfm;
    const std::string shown = "-o " + file.string();
    std::error_code ec;
    if (file.filename().empty() || std::filesystem::is_directory(file, ec))
        throw UsageError(shown + ": a folder; name an image file in it, e.g. " +
                         (file / "sky.png").lexically_normal().string());
    if (ext.empty() && !file.filename().string().empty() && file.filename().string()[0] == '.')
        throw UsageError(shown + ": the image needs a name before its extension, e.g. sky" +
                         file.filename().string());
    if (ext.empty())
        throw UsageError(shown + ": no extension; the format follows it: .png, .exr or .pfm (e.g. " +
                         file.string() + ".png)");
    throw UsageError(shown + ": unknown image format '" + file.extension().string() +
                     "' (use .png, .exr or .pfm)");
}

void writeEncodedImage(const ImageEncoder& encoder, const std::filesystem::path& file) {
    const std::string shownName = file.string();
    writeFileAtomically(file, [&](std::FILE* out) {
        if (!encoder.writeTo(out) || std::ferror(out) != 0)
            throw InputError(shownName + ": cannot write: " + std::strerror(errno));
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
