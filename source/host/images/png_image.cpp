/*
 * Loads a file as PNG only: it goes through the same reading, signature table and decodeImage as
 * loadImage, but turns away other formats before a decoder runs.
 */
#include "host/images/png_image.h"

#include "host/images/image_file.h"
#include "host/images/readers/file_bytes.h"

#include <new>
#include <vector>

namespace host {

bool loadPng(const std::string& path, RgbImage& image, std::string& error) {
    image = RgbImage{};
    error.clear();
    std::vector<unsigned char> bytes;
    if (!imagereaders::readImageFile(path, bytes, error))
        return false;
    std::string reason;
    // An empty optional also compares unequal to Png, so unrecognised content is refused here too.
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
