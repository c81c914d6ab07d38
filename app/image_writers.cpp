#include "image_writers.h"

#include "app_errors.h"
#include "atomic_file.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <ImfThreading.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <thread>

namespace nightdust::app {

namespace {

// pngChannel, where the PNG encoder's loop can inline it.
inline unsigned char channelByte(double value) {
    if (!(value > 0.0))
        return 0; // also NaN
    if (value >= 1.0)
        return 255;
    // Rounded half away from zero, as lround does, without its call: x - trunc(x) is exact here.
    const double x = value * 255.0;
    const int whole = static_cast<int>(x);
    return static_cast<unsigned char>(x - whole >= 0.5 ? whole + 1 : whole);
}

std::vector<float> floatRgb(const RenderedImage& image) {
    std::vector<float> rgb(image.pixels.size() * 3);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        rgb[3 * i] = static_cast<float>(image.pixels[i].r);
        rgb[3 * i + 1] = static_cast<float>(image.pixels[i].g);
        rgb[3 * i + 2] = static_cast<float>(image.pixels[i].b);
    }
    return rgb;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// libpng reports errors through a callback that must not return; it jumps back to the setjmp in
// encodePng with the message kept here. Nothing between the two owns resources that need unwinding.
struct PngErrorState {
    std::jmp_buf jump;
    char message[256];
};

[[noreturn]] void pngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message ? message : "libpng error");
    std::longjmp(state->jump, 1);
}
void pngWarning(png_structp, png_const_charp) {}

// Encodes the rows into the open file; false with state.message set on failure.
bool encodePng(std::FILE* file, const RenderedImage& image, unsigned char* row, PngErrorState& state) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(state.message, sizeof state.message, "out of memory");
        return false;
    }
    if (setjmp(state.jump)) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    // A sky is rows of one colour broken by stars: run-length matches without filters compress it
    // about as well as the default search and several times faster.
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        const host::Color* src = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
        for (int x = 0; x < image.width; ++x) {
            const host::Color& c = src[x];
            // Most of a sky is black.
            if (!(c.r > 0.0) && !(c.g > 0.0) && !(c.b > 0.0)) {
                row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = 0;
                continue;
            }
            row[3 * x] = channelByte(c.r);
            row[3 * x + 1] = channelByte(c.g);
            row[3 * x + 2] = channelByte(c.b);
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

void writePng(const RenderedImage& image, const std::filesystem::path& temporary,
              const std::string& shownName) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(temporary.c_str(), "wb"));
    if (!file)
        throw InputError(shownName + ": cannot write: " + std::strerror(errno));
    std::vector<unsigned char> row(static_cast<std::size_t>(image.width) * 3);
    PngErrorState state{};
    if (!encodePng(file.get(), image, row.data(), state))
        throw InputError(shownName + ": cannot write: " + state.message);
    const bool failed = std::ferror(file.get()) != 0;
    if (std::fclose(file.release()) != 0 || failed)
        throw InputError(shownName + ": cannot write: " + std::strerror(errno));
}

// Rows converted to float and handed to the EXR writer at a time: a whole float copy of a big texture
// would cost more to allocate than to write.
constexpr int EXR_ROWS_PER_CHUNK = 64;

void writeExr(const RenderedImage& image, const std::filesystem::path& temporary,
              const std::string& shownName) {
    try {
        Imf::Header header(image.width, image.height);
        header.channels().insert("R", Imf::Channel(Imf::FLOAT));
        header.channels().insert("G", Imf::Channel(Imf::FLOAT));
        header.channels().insert("B", Imf::Channel(Imf::FLOAT));
        // The scanline blocks are compressed on every core, by the library's global thread pool.
        const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        if (Imf::globalThreadCount() < threads)
            Imf::setGlobalThreadCount(threads);
        Imf::OutputFile file(temporary.c_str(), header, threads);
        const std::size_t width = static_cast<std::size_t>(image.width);
        const std::size_t xStride = 3 * sizeof(float);
        const std::size_t yStride = xStride * width;
        std::vector<float> rgb(width * 3 *
                               static_cast<std::size_t>(std::min(EXR_ROWS_PER_CHUNK, image.height)));
        for (int first = 0; first < image.height; first += EXR_ROWS_PER_CHUNK) {
            const int rows = std::min(EXR_ROWS_PER_CHUNK, image.height - first);
            const host::Color* src = image.pixels.data() + static_cast<std::size_t>(first) * width;
            for (std::size_t i = 0; i < width * static_cast<std::size_t>(rows); ++i) {
                rgb[3 * i] = static_cast<float>(src[i].r);
                rgb[3 * i + 1] = static_cast<float>(src[i].g);
                rgb[3 * i + 2] = static_cast<float>(src[i].b);
            }
            // The frame buffer is addressed by image row: its base lies `first` rows before the chunk.
            char* base = reinterpret_cast<char*>(rgb.data()) -
                         static_cast<std::ptrdiff_t>(first) * static_cast<std::ptrdiff_t>(yStride);
            Imf::FrameBuffer frame;
            frame.insert("R", Imf::Slice(Imf::FLOAT, base, xStride, yStride));
            frame.insert("G", Imf::Slice(Imf::FLOAT, base + sizeof(float), xStride, yStride));
            frame.insert("B", Imf::Slice(Imf::FLOAT, base + 2 * sizeof(float), xStride, yStride));
            file.setFrameBuffer(frame);
            file.writePixels(rows);
        }
    } catch (const std::exception& e) {
        throw InputError(shownName + ": cannot write: " + e.what());
    }
}

void writePfm(const RenderedImage& image, const std::filesystem::path& temporary,
              const std::string& shownName) {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out)
        throw InputError(shownName + ": cannot write: " + std::strerror(errno));
    // A negative scale marks little-endian data.
    out << "PF\n" << image.width << ' ' << image.height << "\n-1.0\n";
    std::vector<float> rgb = floatRgb(image);
    std::vector<unsigned char> row(static_cast<std::size_t>(image.width) * 3 * sizeof(float));
    for (int y = image.height - 1; y >= 0; --y) {
        const float* src = rgb.data() + static_cast<std::size_t>(y) * image.width * 3;
        for (std::size_t i = 0; i < static_cast<std::size_t>(image.width) * 3; ++i) {
            const std::uint32_t bits = std::bit_cast<std::uint32_t>(src[i]);
            for (int k = 0; k < 4; ++k)
                row[4 * i + k] = static_cast<unsigned char>(bits >> (8 * k));
        }
        out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
    }
    out.close();
    if (!out)
        throw InputError(shownName + ": cannot write: the disk refused the data");
}

} // namespace

unsigned char pngChannel(double value) {
    return channelByte(value);
}

ImageFormat imageFormatFor(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".png")
        return ImageFormat::Png;
    if (ext == ".exr")
        return ImageFormat::Exr;
    if (ext == ".pfm")
        return ImageFormat::Pfm;
    throw UsageError(file.string() + ": unknown image format '" + file.extension().string() +
                     "' (use .png, .exr or .pfm)");
}

void writeImage(const RenderedImage& image, const std::filesystem::path& file, ImageFormat format) {
    const std::string shownName = file.string();
    writeFileAtomically(file, [&](const std::filesystem::path& temporary) {
        switch (format) {
        case ImageFormat::Png:
            writePng(image, temporary, shownName);
            break;
        case ImageFormat::Exr:
            writeExr(image, temporary, shownName);
            break;
        case ImageFormat::Pfm:
            writePfm(image, temporary, shownName);
            break;
        }
    });
}

} // namespace nightdust::app
