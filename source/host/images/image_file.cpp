/*
 * Turns a file's bytes into RGB pixels by matching its first bytes against a signature table and
 * handing the whole buffer to that format's decoder. loadImage reads the file, gets the format
 * from imageFormatOfContent and passes both to decodeImage; the name's extension only shapes the
 * wording of a failure. Reasons stay free of the path until loadImage wraps them with loadFailure.
 * The two tables are constant, so no mutable state is shared here.
 */
#include "host/images/image_file.h"

#include "host/images/readers/file_bytes.h"
#include "host/images/readers/image_decoders.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <vector>

namespace host {

namespace {

struct Signature {
    ImageFormat format;
    std::string_view bytes;
};

// Radiance files start with a "#?" program line; the two names below are the ones its readers accept.
constexpr Signature SIGNATURES[] = {
    {ImageFormat::Png, std::string_view("\x89PNG\r\n\x1a\n", 8)},
    {ImageFormat::Jpeg, std::string_view("\xff\xd8\xff", 3)},
    {ImageFormat::Exr, std::string_view("\x76\x2f\x31\x01", 4)},
    {ImageFormat::Hdr, std::string_view("#?RADIANCE\n", 11)},
    {ImageFormat::Hdr, std::string_view("#?RGBE\n", 7)},
};

struct Extension {
    std::string_view suffix;
    ImageFormat format;
};

// Suffixes must be lower case, since the comparison lowers only the file name. Each holds a single
// dot, at its start, so no two can match the same name.
constexpr Extension EXTENSIONS[] = {
    {".png", ImageFormat::Png},  {".jpg", ImageFormat::Jpeg},  {".jpeg", ImageFormat::Jpeg},
    {".jpe", ImageFormat::Jpeg}, {".jfif", ImageFormat::Jpeg}, {".exr", ImageFormat::Exr},
    {".hdr", ImageFormat::Hdr},  {".rgbe", ImageFormat::Hdr},  {".pic", ImageFormat::Hdr},
};

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size())
        return false;
    const std::string_view end = text.substr(text.size() - suffix.size());
    // For "MASK.JPG" and ".jpg" the last 4 of 8 characters, ".JPG", are compared. The cast matters
    // because tolower is undefined for negative char values, which bytes of non-ASCII names can
    // be.
    return std::equal(end.begin(), end.end(), suffix.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
    });
}

std::string readableFormats() {
    return "PNG, JPEG, OpenEXR or Radiance HDR";
}

// Why a file whose content no reader recognises is refused, and what its name claimed.
std::string unknownContent(const std::string& path, std::size_t size) {
    if (size == 0)
        return "the file is empty";
    // Text saved as "a.exr" gives "not an OpenEXR file: ..."; a name without a known extension
    // gets the general message below.
    const std::optional<ImageFormat> named = imageFormatOfName(path);
    if (named)
        return std::string(*named == ImageFormat::Exr ? "not an " : "not a ") +
               std::string(imageFormatName(*named)) +
               " file: its name ends as one does, but its content does not start as one (this program "
               "reads " +
               readableFormats() + " images)";
    return "not an image this program reads (" + readableFormats() + ")";
}

} // namespace

// The views point at string literals, so they stay valid for the whole run.
std::string_view imageFormatName(ImageFormat format) {
    switch (format) {
    case ImageFormat::Png:
        return "PNG";
    case ImageFormat::Jpeg:
        return "JPEG";
    case ImageFormat::Exr:
        return "OpenEXR";
    case ImageFormat::Hdr:
        return "Radiance HDR";
    }
    return "unknown";
}

std::optional<ImageFormat> imageFormatOfContent(const unsigned char* data, std::size_t size) {
    // The size test comes first so that memcmp never reads past a short file: the two bytes ff d8
    // match nothing, and with size 0 data is not read at all.
    for (const Signature& s : SIGNATURES)
        if (size >= s.bytes.size() && std::memcmp(data, s.bytes.data(), s.bytes.size()) == 0)
            return s.format;
    return std::nullopt;
}

std::optional<ImageFormat> imageFormatOfName(std::string_view path) {
    for (const Extension& e : EXTENSIONS)
        if (endsWithIgnoringCase(path, e.suffix))
            return e.format;
    return std::nullopt;
}

bool decodeImage(ImageFormat format, const unsigned char* data, std::size_t size, RgbImage& image,
                 std::string& reason) {
    image = RgbImage{};
    reason.clear();
    bool decoded = false;
    // decodeExr rethrows bad_alloc instead of wording it, so running out of memory there becomes
    // an ordinary failure here.
    try {
        switch (format) {
        case ImageFormat::Png:
            decoded = imagereaders::decodePng(data, size, image, reason);
            break;
        case ImageFormat::Jpeg:
            decoded = imagereaders::decodeJpeg(data, size, image, reason);
            break;
        case ImageFormat::Exr:
            decoded = imagereaders::decodeExr(data, size, image, reason);
            break;
        case ImageFormat::Hdr:
            decoded = imagereaders::decodeHdr(data, size, image, reason);
            break;
        }
    } catch (const std::bad_alloc&) {
        reason = "not enough memory";
        decoded = false;
    }
    if (!decoded) {
        // A decoder can fail with pixels already stored, as decodeExr does on a NaN in a later
        // strip, so the partial image is dropped.
        image = RgbImage{};
        if (reason.empty())
            reason = "cannot decode the image";
    }
    return decoded;
}

bool loadImage(const std::string& path, RgbImage& image, std::string& error) {
    image = RgbImage{};
    error.clear();
    std::vector<unsigned char> bytes;
    if (!imagereaders::readImageFile(path, bytes, error))
        return false;
    std::string reason;
    const std::optional<ImageFormat> format = imageFormatOfContent(bytes.data(), bytes.size());
    if (!format) {
        error = imagereaders::loadFailure(path, unknownContent(path, bytes.size()));
        return false;
    }
    if (!decodeImage(*format, bytes.data(), bytes.size(), image, reason)) {
        // Only a failed decode gets here: damaged JPEG data named "a.png" adds "(read as JPEG,
        // ...)" to the decoder's reason.
        const std::optional<ImageFormat> named = imageFormatOfName(path);
        if (named && *named != *format)
            reason += " (read as " + std::string(imageFormatName(*format)) + ", which its content is, " +
                      "although its name ends as a " + std::string(imageFormatName(*named)) + " file's does)";
        error = imagereaders::loadFailure(path, reason);
        return false;
    }
    return true;
}

} // namespace host
