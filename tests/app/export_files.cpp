/*
 * Decodes EXR, PNG and Radiance images into plain arrays of three interleaved channels, so that
 * tests can compare exported pixels and look at what the file says about itself. The readers share
 * no state: each takes a path and returns a new result by value. A file that libpng or stb_image
 * cannot read becomes a non-fatal test failure and the caller still gets a result, while OpenEXR
 * throws.
 */
#include "export_files.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfStandardAttributes.h>
#include <png.h>
#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace exporttest {

ExrFile readExrFile(const std::filesystem::path& file) {
    ExrFile result;
    Imf::InputFile in(file.c_str());
    const Imath::Box2i window = in.header().dataWindow();
    apptest::FloatImage& image = result.image;
    image.width = window.max.x - window.min.x + 1;
    image.height = window.max.y - window.min.y + 1;
    image.rgb.assign(static_cast<std::size_t>(image.width) * image.height * 3, 0.0f);
    const std::size_t xStride = 3 * sizeof(float);
    const std::size_t yStride = xStride * image.width;
    // OpenEXR finds a pixel at base + x * xStride + y * yStride with the data window's own
    // coordinates, so the base is moved back by the window's corner. With a width of 4 and a
    // corner at (2, 1) that is 2 * 12 + 1 * 48 = 72 bytes.
    char* base =
        reinterpret_cast<char*>(image.rgb.data()) - (static_cast<std::ptrdiff_t>(window.min.x) * xStride +
                                                     static_cast<std::ptrdiff_t>(window.min.y) * yStride);
    Imf::FrameBuffer frame;
    const char* names[3] = {"R", "G", "B"};
    for (int c = 0; c < 3; ++c) {
        // A missing channel fails the test here, but its slice is still inserted and OpenEXR fills
        // it with 0. The half flag ends up describing the last channel found.
        const Imf::Channel* channel = in.header().channels().findChannel(names[c]);
        EXPECT_NE(channel, nullptr) << names[c];
        if (channel)
            result.half = channel->type == Imf::HALF;
        frame.insert(names[c], Imf::Slice(Imf::FLOAT, base + c * sizeof(float), xStride, yStride));
    }
    in.setFrameBuffer(frame);
    in.readPixels(window.min.y, window.max.y);
    // Reading the attribute throws when the header lacks it, hence the check first.
    if (Imf::hasEnvmap(in.header())) {
        result.latLongMap = Imf::envmap(in.header()) == Imf::ENVMAP_LATLONG;
        result.cubeMap = Imf::envmap(in.header()) == Imf::ENVMAP_CUBE;
    }
    if (Imf::hasChromaticities(in.header())) {
        const Imf::Chromaticities c = Imf::chromaticities(in.header());
        // A default Chromaticities holds the Rec. 709 primaries and D65 white, which sRGB shares;
        // the two literal checks below pin those defaults.
        const Imf::Chromaticities srgb;
        result.chromaticities = c.red == srgb.red && c.green == srgb.green && c.blue == srgb.blue &&
                                c.white == srgb.white && std::fabs(c.red.x - 0.64f) < 1e-6f &&
                                std::fabs(c.white.x - 0.3127f) < 1e-6f;
    }
    result.compression = in.header().compression();
    return result;
}

PngFile readPngFile(const std::filesystem::path& file) {
    PngFile result;
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) {
        ADD_FAILURE() << "cannot open " << file;
        return result;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so this must precede the first call that reads
    // the file.
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "cannot read " << file;
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(in);
        return result;
    }
    png_init_io(png, in);
    png_read_info(png, info);
    result.width = static_cast<int>(png_get_image_width(png, info));
    result.height = static_cast<int>(png_get_image_height(png, info));
    result.bitDepth = png_get_bit_depth(png, info);
    EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_RGB);
    result.srgb = png_get_valid(png, info, PNG_INFO_sRGB) != 0;
    result.gamma = png_get_valid(png, info, PNG_INFO_gAMA) != 0;
    result.chromaticities = png_get_valid(png, info, PNG_INFO_cHRM) != 0;
    // PNG stores 16-bit samples high byte first: bytes 0x12, 0x34 become 0x12 << 8 | 0x34 = 4660.
    const std::size_t bytesPerChannel = result.bitDepth == 16 ? 2 : 1;
    std::vector<unsigned char> row(static_cast<std::size_t>(result.width) * 3 * bytesPerChannel);
    result.rgb.reserve(static_cast<std::size_t>(result.width) * result.height * 3);
    for (int y = 0; y < result.height; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (std::size_t i = 0; i < static_cast<std::size_t>(result.width) * 3; ++i)
            result.rgb.push_back(
                bytesPerChannel == 2 ? static_cast<std::uint16_t>(row[2 * i] << 8 | row[2 * i + 1]) : row[i]);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(in);
    return result;
}

apptest::FloatImage readHdr(const std::filesystem::path& file) {
    apptest::FloatImage image;
    int channels = 0;
    // The buffer belongs to stb_image and goes back through its own free function on every return.
    std::unique_ptr<float, void (*)(void*)> pixels(
        stbi_loadf(file.c_str(), &image.width, &image.height, &channels, 3), stbi_image_free);
    if (!pixels) {
        ADD_FAILURE() << "cannot read " << file << ": " << stbi_failure_reason();
        return image;
    }
    image.rgb.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(image.width) * image.height * 3);
    return image;
}

} // namespace exporttest
