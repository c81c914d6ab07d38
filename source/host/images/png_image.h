#pragma once

#include "host/core/host_api.h"
#include "host/core/types.h"

#include <string>
#include <vector>

namespace host {

// A decoded image: RGB values (PNG and JPEG in [0, 1], OpenEXR and HDR as stored, finite), row by row
// from the top row down.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<Color> pixels; // width × height, pixels[y * width + x]

    bool empty() const { return pixels.empty(); }
    const Color& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The largest image loadPng and loadImage accept, in pixels.
inline constexpr long long MAX_IMAGE_PIXELS = 1ll << 28;
inline constexpr long long MAX_PNG_PIXELS = MAX_IMAGE_PIXELS;

// The memory a decoded image may take by default: its pixels as colours (24 bytes each) and what its
// reader holds besides (an interlaced PNG's rows as stored, a progressive JPEG's coefficients, a strip
// of OpenEXR rows, the HDR reader's floats). 2 GB hold an 8192 x 8192 image.
inline constexpr unsigned long long DEFAULT_IMAGE_MEMORY_LIMIT = 2ull << 30;

// The limit loadPng and loadImage check an image's memory need against, from its header, before they
// set aside any memory for it; for every image loaded afterwards, on any thread.
HOST_API void setImageMemoryLimit(unsigned long long bytes);
HOST_API unsigned long long imageMemoryLimit();

// Loads a PNG file of any bit depth and colour type (grey, grey + alpha, RGB, RGBA, palette); alpha is
// ignored and no transfer curve is applied. A file that is not interlaced is decoded row by row into
// the image. On failure answers false, leaves `image` empty and sets `error` to one line naming the
// file and what is wrong (an image needing more memory than the limit above is refused). Builds without
// libpng always fail. loadImage (image_file.h) reads this and the other formats.
HOST_API bool loadPng(const std::string& path, RgbImage& image, std::string& error);

} // namespace host
