// The PNG mask loader on arbitrary files: it answers an image or an error, never both, never neither.

#include "scratch_file.h"

#include <host/png_image.h>

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path file = fuzzing::writeScratchFile("mask.png", data, size);
    host::RgbImage image;
    std::string error;
    const bool loaded = host::loadPng(file.string(), image, error);
    if (loaded != error.empty() || loaded == image.empty())
        std::abort();
    if (loaded) {
        if (image.width < 1 || image.height < 1 ||
            image.pixels.size() !=
                static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
            std::abort();
        for (const host::Color& c : image.pixels)
            if (!(c.r >= 0.0 && c.r <= 1.0 && c.g >= 0.0 && c.g <= 1.0 && c.b >= 0.0 && c.b <= 1.0))
                std::abort();
    }
    return 0;
}
