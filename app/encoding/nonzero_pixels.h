#pragma once

#include "../rendered_image.h"

#include <bit>
#include <cstdint>

#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif

namespace nightdust::app {

// The index of the first pixel from `from` on, below `to`, that is not all zero bits; `to` if none.
// Skips black four pixels (96 bytes) a step.
inline int nextNonZeroPixel(const host::Color* pixels, int from, int to) {
    static_assert(sizeof(host::Color) == 24, "a pixel is three doubles");
    int x = from;
#if defined(__SSE4_1__)
    for (; x + 4 <= to; x += 4) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(pixels + x);
        __m128i any = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        for (int k = 1; k < 6; ++k)
            any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k)));
        if (!_mm_testz_si128(any, any))
            break;
    }
#endif
    for (; x < to; ++x)
        if (!isZeroPixel(pixels[x]))
            return x;
    return to;
}

// Calls visit(x) for every pixel of row y that is not all zero bits, left to right: from the image's
// mask when the renderer left one, by reading the row otherwise.
template <typename Visit> void forEachNonZeroPixel(const RenderedImage& image, int y, Visit visit) {
    if (!image.nonZeroMask.empty()) {
        const int words = image.maskWordsPerRow();
        const std::uint64_t* mask = image.nonZeroMask.data() + static_cast<std::size_t>(y) * words;
        for (int w = 0; w < words; ++w)
            for (std::uint64_t bits = mask[w]; bits != 0; bits &= bits - 1)
                visit(64 * w + std::countr_zero(bits));
        return;
    }
    const host::Color* row = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
    for (int x = nextNonZeroPixel(row, 0, image.width); x < image.width;
         x = nextNonZeroPixel(row, x + 1, image.width))
        visit(x);
}

} // namespace nightdust::app
