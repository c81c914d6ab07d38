#pragma once

#include "host_api.h"
#include "types.h"

#include <string>
#include <vector>

namespace host {

// A decoded image: RGB values in [0, 1], row by row from the top row down.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<Color> pixels; // width × height, pixels[y * width + x]

    bool empty() const { return pixels.empty(); }
    const Color& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The largest image loadPng accepts, in pixels.
inline constexpr long long MAX_PNG_PIXELS = 1ll << 28;

// Loads a PNG file of any bit depth and colour type (grey, grey + alpha, RGB, RGBA, palette); alpha is
// ignored and no transfer curve is applied. On failure answers false, leaves `image` empty and sets
// `error` to one line naming the file and what is wrong. Builds without libpng always fail.
HOST_API bool loadPng(const std::string& path, RgbImage& image, std::string& error);

} // namespace host
