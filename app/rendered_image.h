#pragma once

#include "pixel_allocator.h"

#include <host/types.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace nightdust::app {

// Whether a pixel is all zero bits: black, which most of a sky is.
inline bool isZeroPixel(const host::Color& c) {
    return (std::bit_cast<std::uint64_t>(c.r) | std::bit_cast<std::uint64_t>(c.g) |
            std::bit_cast<std::uint64_t>(c.b)) == 0;
}

// A rendered image: one colour per pixel, row by row from the top row down. Resizing leaves new pixels
// unwritten (PixelAllocator): whoever makes them writes them.
struct RenderedImage {
    int width = 0;
    int height = 0;
    std::vector<host::Color, PixelAllocator<host::Color>> pixels;
    // Where the image is not all zero bits, when the renderer knows it (empty otherwise): bit x % 64 of
    // word y * maskWordsPerRow() + x / 64 is set for every pixel (x, y) that is not. The image encoders
    // then visit only those pixels instead of reading the whole image again.
    std::vector<std::uint64_t> nonZeroMask;

    int maskWordsPerRow() const { return (width + 63) / 64; }
};

} // namespace nightdust::app
