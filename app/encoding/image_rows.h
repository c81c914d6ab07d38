#pragma once

#include <cstddef>
#include <cstring>

namespace nightdust::encoding {

// One pixel as rendered: red, green and blue, unclamped.
struct Rgb {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
};

class NonBlackMask;

// An image as the encoders read it: `height` rows of `width` pixels, the top row first, each pixel three
// doubles (red, green, blue) in 24 bytes without gaps. The encoders copy values out and never write, so
// any array of three-double colours can be handed over as it lies in memory.
struct ImageRows {
    static constexpr std::size_t PIXEL_BYTES = 3 * sizeof(double);

    const std::byte* pixels = nullptr;
    int width = 0;
    int height = 0;
    // Which pixels of the finished rows are not black, when whoever made the rows marked them as they
    // were finished (while they were still in its cache); otherwise null, and the encoding marks them.
    const NonBlackMask* nonBlack = nullptr;

    const std::byte* row(int y) const {
        return pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * PIXEL_BYTES;
    }
    Rgb pixel(int x, int y) const {
        Rgb c;
        std::memcpy(&c, row(y) + static_cast<std::size_t>(x) * PIXEL_BYTES, PIXEL_BYTES);
        return c;
    }
};

static_assert(sizeof(Rgb) == ImageRows::PIXEL_BYTES, "a pixel is three doubles");

// Told of rows whose pixels are final, on the thread that finished them, while other rows may still be
// in the making: an image file can be encoded on the way.
class RowObserver {
public:
    virtual void rowsFinished(const ImageRows& image, int first, int count) = 0;

protected:
    ~RowObserver() = default;
};

} // namespace nightdust::encoding
