/*
 * Reads a whole file into memory, checks from its bytes that it is a PNG and decodes it, turning
 * the reason for a failure into one error line through loadFailure.
 */
#include "png_image.h"

#include "image_file.h"
#include "image_readers/file_bytes.h"

#include <new>
#include <vector>

namespace host {

bool loadPng(const std::string& path, RgbImage& image, std::string& error) {
    // Cleared first, so that a failure before decoding leaves no pixels from an earlier load.
    image = RgbImage{};
    error.clear();
    std::vector<unsigned char> bytes;
    std::string reason;
    try {
        if (!imagereaders::readRegularFile(path, bytes, reason)) {
            error = imagereaders::loadFailure(path, reason);
            return false;
        }
    } catch (const std::bad_alloc&) {
        error = imagereaders::loadFailure(path, "not enough memory");
        return false;
    }
    if (imageFormatOfContent(bytes.data(), bytes.size()) != ImageFormat::Png) {
        error = imagereaders::loadFailure(path, bytes.empty() ? "the file is empty" : "not a PNG file");
        return false;
    }
    if (!decodeImage(ImageFormat::Png, bytes.data(), bytes.size(), image, reason)) {
        error = imagereaders::loadFailure(path, reason);
        return false;
    }
    return true;
}

} // namespace host
