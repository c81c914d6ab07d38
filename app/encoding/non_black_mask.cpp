/*
 * Builds the bit mask that lets encoders skip black pixels. Marking a row clears its words, then
 * tests its pixels in order, four at a time where SSE4.1 is available and singly for the rest, and
 * sets a bit for each one that is not black.
 */
#include "non_black_mask.h"

#include <cstring>

#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif

namespace nightdust::encoding {

namespace {

bool isBlack(const std::byte* pixel) {
    // Compares bits rather than values, so a channel of -0.0, whose sign bit is set, makes the
    // pixel count as not black.
    std::uint64_t channels[3];
    std::memcpy(channels, pixel, sizeof channels);
    return (channels[0] | channels[1] | channels[2]) == 0;
}

void setBit(std::uint64_t* words, int x) {
    words[x >> 6] |= std::uint64_t{1} << (x & 63);
}

} // namespace

// Rounds up to whole words, so a width of 65 takes two. No word is shared between rows, which lets
// threads mark different rows without locking.
NonBlackMask::NonBlackMask(int width, int height)
    : wordsPerRow_((width + 63) / 64),
      words_(static_cast<std::size_t>(wordsPerRow_) * static_cast<std::size_t>(height)) {}

void NonBlackMask::markRows(const ImageRows& image, int first, int count) {
    for (int y = first; y < first + count; ++y) {
        const std::byte* row = image.row(y);
        std::uint64_t* words =
            words_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(wordsPerRow_);
        // setBit only adds bits, so without this a row marked again would keep its old ones.
        std::memset(words, 0, static_cast<std::size_t>(wordsPerRow_) * sizeof(std::uint64_t));
        int x = 0;
#if defined(__SSE4_1__)
        // Four black pixels (96 bytes) a step; a step that holds another colour is looked at pixel by pixel.
        for (; x + 4 <= image.width; x += 4) {
            const std::byte* bytes = row + static_cast<std::size_t>(x) * ImageRows::PIXEL_BYTES;
            __m128i any = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
            for (int k = 1; k < 6; ++k)
                any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k)));
            if (_mm_testz_si128(any, any))
                continue;
            for (int k = 0; k < 4; ++k)
                if (!isBlack(bytes + k * ImageRows::PIXEL_BYTES))
                    setBit(words, x + k);
        }
#endif
        for (; x < image.width; ++x)
            if (!isBlack(row + static_cast<std::size_t>(x) * ImageRows::PIXEL_BYTES))
                setBit(words, x);
    }
}

} // namespace nightdust::encoding
