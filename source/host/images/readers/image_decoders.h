#pragma once

// The decoders behind loadImage, one per format. Each takes a whole file's bytes, already known to
// start as its format does, and answers true with the image, or false with `reason`: one line saying
// what is wrong, without the file's name. Each checks the image's size against the pixel and memory
// limits from the header, before it sets aside memory for the pixels. A build without the format's
// library answers that it cannot read the format.

#include "host/images/png_image.h"

#include <cstddef>
#include <string>

namespace host::imagereaders {

bool decodePng(const unsigned char* data, std::size_t size, RgbImage& image, std::string& reason);
bool decodeJpeg(const unsigned char* data, std::size_t size, RgbImage& image, std::string& reason);
bool decodeExr(const unsigned char* data, std::size_t size, RgbImage& image, std::string& reason);
bool decodeHdr(const unsigned char* data, std::size_t size, RgbImage& image, std::string& reason);

} // namespace host::imagereaders
