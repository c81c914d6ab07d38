#pragma once

// Readers for what `render` exports, through the libraries that read each format, with what the files
// say about themselves.

#include "app_test_support.h"

#include <OpenEXR/ImfCompression.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace exporttest {

struct ExrFile {
    apptest::FloatImage image; // any channel type, read as floats
    bool half = false;
    bool latLongMap = false;
    bool cubeMap = false;
    bool chromaticities = false; // present with sRGB's primaries and white
    Imf::Compression compression = Imf::NO_COMPRESSION;
};
ExrFile readExrFile(const std::filesystem::path& file);

struct PngFile {
    int width = 0;
    int height = 0;
    int bitDepth = 0;
    std::vector<std::uint16_t> rgb; // as stored
    bool srgb = false;
    bool gamma = false;
    bool chromaticities = false;
    int at(int x, int y, int channel) const {
        return rgb[(static_cast<std::size_t>(y) * width + x) * 3 + channel];
    }
};
PngFile readPngFile(const std::filesystem::path& file);

// A Radiance .hdr, through stb_image.
apptest::FloatImage readHdr(const std::filesystem::path& file);

} // namespace exporttest
