#pragma once

#include "encoding/non_black_mask.h"
#include "pixel_allocator.h"

#include <host/types.h>

#include <cstddef>
#include <type_traits>
#include <vector>

namespace nightdust::app {

static_assert(std::is_trivially_copyable_v<host::Color> &&
                  sizeof(host::Color) == encoding::ImageRows::PIXEL_BYTES &&
                  offsetof(host::Color, g) == sizeof(double) &&
                  offsetof(host::Color, b) == 2 * sizeof(double),
              "the encoders read a colour as three doubles r, g, b");

// A rendered image: one colour per pixel, row by row from the top row down. Resizing leaves new pixels
// unwritten (PixelAllocator): whoever makes them writes them.
struct RenderedImage {
    int width = 0;
    int height = 0;
    std::vector<host::Color, PixelAllocator<host::Color>> pixels;
    // Where the pixels are not black, as the renderer marked it row by row (empty otherwise). Whoever
    // changes pixels afterwards marks their rows again.
    encoding::NonBlackMask nonBlack;

    // The pixels as the image encoders read them, where they lie.
    encoding::ImageRows rows() const {
        return {reinterpret_cast<const std::byte*>(pixels.data()), width, height,
                nonBlack.empty() ? nullptr : &nonBlack};
    }
    operator encoding::ImageRows() const { return rows(); }
};

} // namespace nightdust::app
