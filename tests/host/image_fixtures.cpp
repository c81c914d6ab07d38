/*
 * Builds small image files in memory for the tests. A Picture, its rows running from the top, is
 * encoded as JPEG, OpenEXR or Radiance HDR, and two further functions make files whose header
 * declares a size of the caller's choice without the pixels to match. Each library hands its
 * output over differently: libjpeg fills a buffer of its own, OpenEXR writes to a MemoryOut
 * stream, and stb_image_write calls appendBytes. The encoders count on a Picture holding width ×
 * height colours.
 */
#include "image_fixtures.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfTiledOutputFile.h>

#include <Imath/half.h>

#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <stdexcept>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace imagefixtures {

namespace {

// Rounds to the nearest step, so 0.4 gives 102.5 and then 102. Clamping comes before the cast
// because converting an out-of-range double to a byte is undefined.
std::uint8_t toByte(double value) {
    const double scaled = value * 255.0 + 0.5;
    return static_cast<std::uint8_t>(scaled < 0 ? 0 : scaled > 255 ? 255 : scaled);
}

// OpenEXR writes through a stream; this one keeps the bytes.
class MemoryOut final : public Imf::OStream {
public:
    MemoryOut() : Imf::OStream("fixture.exr") {}
    // Writes at the current position and grows the vector only past its end. OpenEXR seeks back to
    // fill in the offset table, and appending would leave that table wrong.
    void write(const char c[], int n) override {
        if (bytes.size() < position_ + n)
            bytes.resize(position_ + n);
        std::memcpy(bytes.data() + position_, c, static_cast<std::size_t>(n));
        position_ += static_cast<std::size_t>(n);
    }
    uint64_t tellp() override { return position_; }
    void seekp(uint64_t position) override { position_ = static_cast<std::size_t>(position); }
    Bytes bytes;

private:
    std::size_t position_ = 0;
};

void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

Picture quadrants(int side, host::Color topLeft, host::Color topRight, host::Color bottomLeft,
                  host::Color bottomRight) {
    Picture p{2 * side, 2 * side, {}};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            p.pixels.push_back(y < side ? (x < side ? topLeft : topRight)
                                        : (x < side ? bottomLeft : bottomRight));
    return p;
}

Bytes encodeJpeg(const Picture& picture, const JpegOptions& options) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates this buffer and may replace it while it grows; pointer and size are final
    // only after jpeg_finish_compress, and jpeg_destroy_compress does not free it.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(picture.width);
    info.image_height = static_cast<JDIMENSION>(picture.height);
    info.input_components = options.grey ? 1 : options.cmyk ? 4 : 3;
    info.in_color_space = options.grey ? JCS_GRAYSCALE : options.cmyk ? JCS_CMYK : JCS_RGB;
    // Reads in_color_space, and resets quality and sampling, so it has to stand after the lines
    // above and before those below.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    for (int c = 0; c < info.num_components; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    if (options.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(picture.width * info.input_components));
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (info.next_scanline < info.image_height) {
        const host::Color* in =
            picture.pixels.data() + static_cast<std::size_t>(info.next_scanline) * picture.width;
        for (int x = 0; x < picture.width; ++x) {
            JSAMPLE* out = row.data() + static_cast<std::size_t>(x * info.input_components);
            if (options.grey) {
                out[0] = toByte(in[x].r);
            } else if (options.cmyk) {
                // Red (1, 0, 0) becomes C 0, M 255, Y 255, K 0.
                out[0] = toByte(1 - in[x].r), out[1] = toByte(1 - in[x].g), out[2] = toByte(1 - in[x].b);
                out[3] = 0;
            } else {
                out[0] = toByte(in[x].r), out[1] = toByte(in[x].g), out[2] = toByte(in[x].b);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    Bytes bytes(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

Bytes jpegDeclaring(int width, int height) {
    // The default options give a baseline file, whose frame marker is FF C0; a progressive one has
    // FF C2 and the search would miss it.
    Bytes bytes = encodeJpeg(quadrants(4, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}));
    // The frame header (FF C0, length, precision) gives the height, then the width, high byte first.
    for (std::size_t i = 2; i + 9 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            // 65000 is 0xFDE8, written as 0xFD and 0xE8; each side has 16 bits, so 65535 is the
            // largest value.
            bytes[i + 5] = static_cast<std::uint8_t>(height >> 8),
                      bytes[i + 6] = static_cast<std::uint8_t>(height);
            bytes[i + 7] = static_cast<std::uint8_t>(width >> 8),
                      bytes[i + 8] = static_cast<std::uint8_t>(width);
            return bytes;
        }
    throw std::runtime_error("no frame header in the JPEG fixture");
}

Bytes encodeExr(const Picture& picture, const ExrOptions& options) {
    // OpenEXR windows include their last pixel: 16 columns from -3 run to 12.
    const Imath::Box2i window({options.originX, options.originY},
                              {options.originX + picture.width - 1, options.originY + picture.height - 1});
    Imf::Header header(window, window);
    const Imf::PixelType type = options.half ? Imf::HALF : Imf::FLOAT;
    const char* names[] = {"R", "G", "B"};
    int planes = 3;
    // A single channel uses plane 0, the red values, while the stride still steps over all three.
    if (options.greyOnly || options.alphaOnly) {
        names[0] = options.greyOnly ? "Y" : "A";
        planes = 1;
    }
    for (int p = 0; p < planes; ++p)
        header.channels().insert(names[p], Imf::Channel(type));
    if (options.tiled)
        header.setTileDescription(Imf::TileDescription(8, 8, Imf::ONE_LEVEL));

    const std::size_t count = picture.pixels.size();
    std::vector<float> floats(count * 3);
    std::vector<half> halves(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        const double values[] = {picture.pixels[i].r, picture.pixels[i].g, picture.pixels[i].b};
        for (int c = 0; c < 3; ++c) {
            floats[i * 3 + c] = static_cast<float>(values[c]);
            halves[i * 3 + c] = half(static_cast<float>(values[c]));
        }
    }
    char* base =
        options.half ? reinterpret_cast<char*>(halves.data()) : reinterpret_cast<char*>(floats.data());
    const std::size_t sample = options.half ? sizeof(half) : sizeof(float);
    const std::size_t xStride = 3 * sample;
    const std::size_t yStride = xStride * static_cast<std::size_t>(picture.width);
    // OpenEXR finds a sample at base + x × xStride + y × yStride with x and y in window
    // coordinates, so the base moves back by the window's origin. For origin (-3, 5), 16 columns
    // and 32-bit floats the strides are 12 and 192 bytes, and the base moves by +36 - 960.
    char* origin = base - options.originX * static_cast<std::ptrdiff_t>(xStride) -
                   options.originY * static_cast<std::ptrdiff_t>(yStride);
    Imf::FrameBuffer frame;
    for (int p = 0; p < planes; ++p)
        frame.insert(names[p], Imf::Slice(type, origin + p * sample, xStride, yStride));

    MemoryOut out;
    if (options.luminanceChroma) {
        Imf::RgbaOutputFile file(out, Imf::Header(window, window), Imf::WRITE_YC);
        std::vector<Imf::Rgba> rgba;
        for (const host::Color& c : picture.pixels)
            rgba.emplace_back(static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b),
                              1.0f);
        // These strides count pixels, unlike the byte strides of a Slice.
        file.setFrameBuffer(rgba.data() - options.originX - options.originY * picture.width, 1,
                            picture.width);
        file.writePixels(picture.height);
        return out.bytes;
    }
    // Closing the file object seeks back and writes the final offset table, so each of these
    // blocks ends before the bytes are returned.
    if (options.tiled) {
        Imf::TiledOutputFile file(out, header);
        file.setFrameBuffer(frame);
        file.writeTiles(0, file.numXTiles() - 1, 0, file.numYTiles() - 1);
    } else {
        Imf::OutputFile file(out, header);
        file.setFrameBuffer(frame);
        file.writePixels(picture.height);
    }
    return out.bytes;
}

Bytes exrHeaderOnly(int width, int height) {
    const Imath::Box2i window({0, 0}, {width - 1, height - 1});
    Imf::Header header(window, window);
    header.channels().insert("R", Imf::Channel(Imf::HALF));
    // ZIP packs 16 rows in a chunk, and the table has 8 bytes a chunk: 8192 rows need 512 entries,
    // 4096 bytes.
    header.compression() = Imf::ZIP_COMPRESSION;
    MemoryOut out;
    {
        Imf::OutputFile file(out, header); // writes the header and an empty offset table
    }
    return out.bytes;
}

Bytes encodeHdr(const Picture& picture) {
    std::vector<float> floats;
    for (const host::Color& c : picture.pixels)
        floats.insert(floats.end(),
                      {static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b)});
    Bytes bytes;
    // Zero means failure; &bytes comes back to appendBytes as its context.
    if (!stbi_write_hdr_to_func(appendBytes, &bytes, picture.width, picture.height, 3, floats.data()))
        throw std::runtime_error("stb_image_write could not write the HDR fixture");
    return bytes;
}

} // namespace imagefixtures
