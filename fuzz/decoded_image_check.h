#pragma once

#include <host/images/png_image.h>

#include <cmath>
#include <cstdlib>
#include <string>

// What every mask reader promises on any input: an image or a reason, never both, never neither; an
// image of its stated size whose every channel is a value its format can hold.
namespace fuzzing {

template <typename ValueHeld>
void checkDecoded(bool loaded, const std::string& reason, const host::RgbImage& image, ValueHeld held) {
    if (loaded != reason.empty() || loaded == image.empty())
        std::abort();
    if (!loaded)
        return;
    if (image.width < 1 || image.height < 1 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        std::abort();
    for (const host::Color& c : image.pixels)
        if (!(held(c.r) && held(c.g) && held(c.b)))
            std::abort();
}

inline bool displayValue(double v) {
    return v >= 0.0 && v <= 1.0;
}

} // namespace fuzzing
