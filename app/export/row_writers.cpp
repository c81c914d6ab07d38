#include "app/export/row_writers.h"

#include "app/system/app_errors.h"
#include "app/system/write_failure.h"

#include <Imath/half.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfCompression.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfStandardAttributes.h>
#include <OpenEXR/ImfThreading.h>
#include <png.h>
#include <stb/stb_image_write.h>
#include <zlib.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

namespace nightdust::app {

namespace {

// PfmWriter copies floats from memory straight into the file, so the host's byte order becomes the
// file's.
static_assert(std::endian::native == std::endian::little, "PFM is written little-endian");

// The number a float file stores for a channel: the row's value (its light, or with --raw the display
// value: the renderer hands over what the file holds), times 2^exposure. Without an exposure the scale is
// 1, which changes no bit.
class StoredValue {
public:
    explicit StoredValue(const FileFormat& format) : raw_(format.raw), scale_(std::exp2(format.exposure)) {}
    float operator()(double c) const { return static_cast<float>(c * scale_); }
    bool raw() const { return raw_; }

private:
    bool raw_;
    double scale_;
};

// The largest finite half float: brighter light is stored as it, not as +Inf, which would poison every
// filter and blur an engine applies.
constexpr float LARGEST_HALF = 65504.0f;

// ---- PNG through libpng: the display values as they are, tagged sRGB.

class PngWriter final : public RowWriter {
public:
    PngWriter(std::FILE* out, std::string name, int width, int height, int bitDepth)
        : name_(std::move(name)), width_(width), bitDepth_(bitDepth) {
        png_ =
            png_create_write_struct(PNG_LIBPNG_VER_STRING, this, &PngWriter::onError, &PngWriter::onWarning);
        if (!png_)
            throwWriteFailure(name_, ENOMEM);
        info_ = png_create_info_struct(png_);
        if (!info_) {
            png_destroy_write_struct(&png_, nullptr);
            throwWriteFailure(name_, ENOMEM);
        }
        row_.resize(static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(bitDepth / 8));
        guarded([&] {
            png_init_io(png_, out);
            png_set_IHDR(png_, info_, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                         bitDepth, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                         PNG_FILTER_TYPE_DEFAULT);
            // sRGB, with the gAMA and cHRM chunks that say the same to readers that do not know sRGB.
            png_set_sRGB_gAMA_and_cHRM(png_, info_, PNG_sRGB_INTENT_PERCEPTUAL);
            // A sky is mostly black, with runs of one colour: run-length deflate on unfiltered rows finds
            // them at a fraction of the default's cost (adaptive filters and a dictionary search).
            png_set_filter(png_, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
            png_set_compression_level(png_, 1);
            png_set_compression_strategy(png_, Z_RLE);
            png_write_info(png_, info_);
        });
    }

    ~PngWriter() override { png_destroy_write_struct(&png_, &info_); }

    // `rows` holds count * width_ colours without gaps, top row first. The values are converted
    // outside guarded, which then covers just the libpng call.
    void write(const host::Color* rows, int count) override {
        for (int r = 0; r < count; ++r) {
            const host::Color* row = rows + static_cast<std::size_t>(r) * static_cast<std::size_t>(width_);
            unsigned char* out = row_.data();
            for (int x = 0; x < width_; ++x) {
                const double channels[3] = {row[x].r, row[x].g, row[x].b};
                for (double c : channels) {
                    if (bitDepth_ == 8) {
                        *out++ = pngChannel(c);
                    } else {
                        // 0.5 gives 32768, stored as the bytes 0x80 0x00.
                        const unsigned value = sixteenBit(c);
                        *out++ = static_cast<unsigned char>(value >> 8); // big-endian
                        *out++ = static_cast<unsigned char>(value & 0xff);
                    }
                }
            }
            guarded([&] { png_write_row(png_, row_.data()); });
        }
    }

    // Writes the closing chunk. libpng reports an error here if rows are still owed, which arrives
    // as an InputError.
    void finish() override {
        guarded([&] { png_write_end(png_, nullptr); });
    }

    // The 16-bit value of a channel: clamped to [0, 1], times 65535, rounded (NaN gives 0).
    static unsigned sixteenBit(double c) {
        // Written as a negation so that NaN, for which the comparison is false, lands here with
        // the negatives.
        if (!(c > 0.0))
            return 0;
        // Also catches +Inf, which lround could not convert.
        if (c >= 1.0)
            return 65535;
        return static_cast<unsigned>(std::lround(c * 65535.0));
    }

private:
    // libpng reports errors by a long jump: each call runs here, with nothing to destroy in between, and
    // the error becomes an exception once back.
    template <typename Call> void guarded(Call call) {
        if (setjmp(png_jmpbuf(png_))) {
            if (error_ != 0)
                throwWriteFailure(name_, error_);
            throw InputError(cannotWrite(name_, message_.empty() ? std::strerror(EIO) : message_));
        }
        errno = 0;
        call();
    }

    // libpng says "Out of Memory" and the like in its own words; the system's error, when there is
    // one, says it for every cause alike.
    static void onError(png_structp png, png_const_charp message) {
        auto* self = static_cast<PngWriter*>(png_get_error_ptr(png));
        self->error_ = errno;
        self->message_ = message;
        png_longjmp(png, 1);
    }
    static void onWarning(png_structp, png_const_charp) {}

    std::string name_;
    int width_;
    int bitDepth_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    std::vector<unsigned char> row_;
    int error_ = 0;
    std::string message_;
};

// ---- EXR through OpenEXR: scanline blocks as the rows come.

class FileStream final : public Imf::OStream {
public:
    // Adapts the borrowed FILE to OpenEXR's stream interface, where errors are exceptions.
    FileStream(std::FILE* file, const std::string& name) : Imf::OStream(name.c_str()), file_(file) {}

    void write(const char c[], int n) override {
        if (std::fwrite(c, 1, static_cast<std::size_t>(n), file_) != static_cast<std::size_t>(n))
            throw std::system_error(errno != 0 ? errno : EIO, std::generic_category());
    }
    uint64_t tellp() override { return static_cast<uint64_t>(::ftello(file_)); }
    void seekp(uint64_t pos) override {
        if (::fseeko(file_, static_cast<off_t>(pos), SEEK_SET) != 0)
            throw std::system_error(errno, std::generic_category());
    }

private:
    std::FILE* file_;
};

Imf::Compression exrCompression(ExrCompression c) {
    switch (c) {
    case ExrCompression::None:
        return Imf::NO_COMPRESSION;
    case ExrCompression::Rle:
        return Imf::RLE_COMPRESSION;
    case ExrCompression::Zips:
        return Imf::ZIPS_COMPRESSION;
    case ExrCompression::Zip:
        return Imf::ZIP_COMPRESSION;
    case ExrCompression::Piz:
        return Imf::PIZ_COMPRESSION;
    case ExrCompression::Pxr24:
        return Imf::PXR24_COMPRESSION;
    case ExrCompression::B44:
        return Imf::B44_COMPRESSION;
    case ExrCompression::B44a:
        return Imf::B44A_COMPRESSION;
    case ExrCompression::Dwaa:
        return Imf::DWAA_COMPRESSION;
    case ExrCompression::Dwab:
        break;
    }
    return Imf::DWAB_COMPRESSION;
}

template <typename Channel> class ExrWriter final : public RowWriter {
public:
    ExrWriter(std::FILE* out, std::string name, const FileFormat& format, int width, int height, int threads)
        : name_(std::move(name)), width_(width), stored_(format), stream_(out, name_) {
        Imf::Header header(width, height);
        header.compression() = exrCompression(format.compression);
        const Imf::PixelType type = std::is_same_v<Channel, float> ? Imf::FLOAT : Imf::HALF;
        for (const char* channel : {"R", "G", "B"})
            header.channels().insert(channel, Imf::Channel(type));
        // Rec. 709 primaries and D65 white: sRGB's.
        Imf::addChromaticities(header, Imf::Chromaticities());
        Imf::addComments(header, stored_.raw()
                                     ? "Nightdust display values as computed (sRGB-encoded, not linear)"
                                     : "Nightdust: linear light, sRGB primaries");
        if (format.latLongMap)
            Imf::addEnvmap(header, Imf::ENVMAP_LATLONG);
        // Failures, out of memory or threads included, are named by the writer's guard.
        if (threads > 1 && Imf::globalThreadCount() < threads)
            Imf::setGlobalThreadCount(threads);
        file_ = std::make_unique<Imf::OutputFile>(stream_, header, threads > 1 ? threads : 0);
    }

    void write(const host::Color* rows, int count) override {
        const std::size_t rowValues = 3 * static_cast<std::size_t>(width_);
        buffer_.resize(rowValues * static_cast<std::size_t>(count));
        Channel* out = buffer_.data();
        for (std::size_t i = 0; i < static_cast<std::size_t>(width_) * static_cast<std::size_t>(count); ++i) {
            *out++ = channel(stored_(rows[i].r));
            *out++ = channel(stored_(rows[i].g));
            *out++ = channel(stored_(rows[i].b));
        }
        const Imf::PixelType type = std::is_same_v<Channel, float> ? Imf::FLOAT : Imf::HALF;
        const std::size_t xStride = 3 * sizeof(Channel);
        const std::size_t yStride = rowValues * sizeof(Channel);
        // The frame buffer is addressed by the image's row numbers: its origin lies `row_` rows before
        // the buffer, as OpenEXR's slices expect.
        const std::uintptr_t origin =
            reinterpret_cast<std::uintptr_t>(buffer_.data()) - static_cast<std::uintptr_t>(row_) * yStride;
        Imf::FrameBuffer frame;
        const char* names[3] = {"R", "G", "B"};
        for (int c = 0; c < 3; ++c)
            frame.insert(names[c], Imf::Slice(type, reinterpret_cast<char*>(origin + c * sizeof(Channel)),
                                              xStride, yStride));
        file_->setFrameBuffer(frame);
        file_->writePixels(count);
        row_ += count;
    }

    void finish() override {
        file_.reset(); // writes the offset table
        if (clamped_ > 0)
            std::fprintf(stderr,
                         "warning: %s: %llu values beyond the largest half float were stored as +-65504; "
                         "leave out --half to keep them\n",
                         name_.c_str(), clamped_);
    }

private:
    Channel channel(float value) {
        if constexpr (std::is_same_v<Channel, float>) {
            return value;
        } else {
            // 70000 becomes 65504 and -Inf becomes -65504, both counted. NaN fails both
            // comparisons and is stored as NaN.
            if (value > LARGEST_HALF || value < -LARGEST_HALF) {
                ++clamped_;
                value = value > 0.0f ? LARGEST_HALF : -LARGEST_HALF;
            }
            return Channel(value);
        }
    }

    // The order of these members matters: stream_ needs name_ when built, and file_ stands after
    // stream_ so that it is destroyed first, as closing it still writes through the stream.
    std::string name_;
    int width_;
    StoredValue stored_;
    unsigned long long clamped_ = 0;
    int row_ = 0;
    FileStream stream_;
    std::unique_ptr<Imf::OutputFile> file_;
    std::vector<Channel> buffer_;
};

// ---- PFM: floats as they are, little-endian, bottom row first.

class PfmWriter final : public RowWriter {
public:
    // The text header goes out at once, e.g. "PF", "2048 1024" and "-1.0" on three lines; the
    // pixels follow directly, without padding.
    PfmWriter(std::FILE* out, std::string name, const FileFormat& format, int width, int height)
        : out_(out), name_(std::move(name)), stored_(format), width_(width) {
        // A negative scale marks little-endian data.
        const std::string head = "PF\n" + std::to_string(width) + ' ' + std::to_string(height) + "\n-1.0\n";
        put(head.data(), head.size());
        row_.resize(3 * static_cast<std::size_t>(width));
    }

    // The caller has to deliver the rows from the bottom up; write stores them in the order given
    // and does not flip them.
    bool bottomUp() const override { return true; }

    void write(const host::Color* rows, int count) override {
        for (int r = 0; r < count; ++r) {
            const host::Color* row = rows + static_cast<std::size_t>(r) * static_cast<std::size_t>(width_);
            for (int x = 0; x < width_; ++x) {
                row_[3 * static_cast<std::size_t>(x)] = stored_(row[x].r);
                row_[3 * static_cast<std::size_t>(x) + 1] = stored_(row[x].g);
                row_[3 * static_cast<std::size_t>(x) + 2] = stored_(row[x].b);
            }
            // One fwrite per row, from a buffer that is reused, so memory stays at a single row
            // whatever the height.
            put(row_.data(), row_.size() * sizeof(float));
        }
    }

    // Each row has already gone to stdio; flushing and closing stay with the owner of the FILE.
    void finish() override {}

private:
    void put(const void* data, std::size_t bytes) {
        if (std::fwrite(data, 1, bytes, out_) != bytes)
            throwWriteFailure(name_, errno);
    }

    std::FILE* out_;
    std::string name_;
    StoredValue stored_;
    int width_;
    std::vector<float> row_;
};

// ---- Radiance .hdr through stb_image_write, which writes from the whole image.

class HdrWriter final : public RowWriter {
public:
    HdrWriter(std::FILE* out, std::string name, const FileFormat& format, int width, int height)
        : out_(out), name_(std::move(name)), stored_(format), width_(width), height_(height) {
        try {
            pixels_.reserve(3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        } catch (const std::bad_alloc&) {
            throw OutOfMemoryError("not enough memory to write " + name_ +
                                   ": a .hdr file is written from the whole image, 12 bytes a pixel");
        }
    }

    // Nothing reaches the file yet: rows are appended in the order they come, so that order is the
    // image's.
    void write(const host::Color* rows, int count) override {
        for (std::size_t i = 0; i < static_cast<std::size_t>(width_) * static_cast<std::size_t>(count); ++i) {
            pixels_.push_back(stored_(rows[i].r));
            pixels_.push_back(stored_(rows[i].g));
            pixels_.push_back(stored_(rows[i].b));
        }
    }

    void finish() override {
        failed_ = false;
        const int written = stbi_write_hdr_to_func(&HdrWriter::put, this, width_, height_, 3, pixels_.data());
        if (written == 0 || failed_)
            throwWriteFailure(name_, errno);
    }

private:
    // Called by stb_image_write with one piece of the file at a time. After a failure the rest is
    // skipped, so nothing is written behind a gap.
    static void put(void* context, void* data, int size) {
        auto* self = static_cast<HdrWriter*>(context);
        if (!self->failed_ && std::fwrite(data, 1, static_cast<std::size_t>(size), self->out_) !=
                                  static_cast<std::size_t>(size))
            self->failed_ = true;
    }

    std::FILE* out_;
    std::string name_;
    StoredValue stored_;
    int width_;
    int height_;
    bool failed_ = false;
    std::vector<float> pixels_;
};

} // namespace

// Rounds a display value to 8 bits, clamped to [0, 1]. 0.5 gives x = 127.5, whole = 127 and a
// remainder of 0.5, so 128. The negated first test sends NaN to 0.
unsigned char pngChannel(double value) {
    if (!(value > 0.0))
        return 0;
    if (value >= 1.0)
        return 255;
    // x - trunc(x) is exact here, so this is lround without its call.
    const double x = value * 255.0;
    // x is positive here, so the cast, which drops the fraction, rounds down. The result cannot
    // pass 255.
    const int whole = static_cast<int>(x);
    return static_cast<unsigned char>(x - whole >= 0.5 ? whole + 1 : whole);
}

namespace {

std::unique_ptr<RowWriter> makeFormatWriter(std::FILE* out, const std::string& shownName,
                                            const FileFormat& format, int width, int height, int threads) {
    switch (format.kind) {
    case FileKind::Png:
        return std::make_unique<PngWriter>(out, shownName, width, height, format.bitDepth);
    case FileKind::Exr:
        if (format.half)
            return std::make_unique<ExrWriter<Imath::half>>(out, shownName, format, width, height, threads);
        return std::make_unique<ExrWriter<float>>(out, shownName, format, width, height, threads);
    case FileKind::Pfm:
        return std::make_unique<PfmWriter>(out, shownName, format, width, height);
    case FileKind::Hdr:
        break;
    }
    return std::make_unique<HdrWriter>(out, shownName, format, width, height);
}

// Every failure of a format's writer names the file, and one for lack of memory says so, whether the
// writer, its library or one of the library's threads ran short.
class NamedFailures final : public RowWriter {
public:
    NamedFailures(std::FILE* out, const std::string& shownName, const FileFormat& format, int width,
                  int height, int threads)
        : name_(shownName) {
        guarded([&] { writer_ = makeFormatWriter(out, shownName, format, width, height, threads); });
    }

    bool bottomUp() const override { return writer_->bottomUp(); }
    void write(const host::Color* rows, int count) override {
        guarded([&] { writer_->write(rows, count); });
    }
    void finish() override {
        guarded([&] { writer_->finish(); });
    }

private:
    template <typename Call> void guarded(Call call) {
        try {
            call();
        } catch (...) {
            rethrowAsWriteFailure(name_);
        }
    }

    std::string name_;
    std::unique_ptr<RowWriter> writer_;
};

} // namespace

std::unique_ptr<RowWriter> makeRowWriter(std::FILE* out, const std::string& shownName,
                                         const FileFormat& format, int width, int height, int threads) {
    return std::make_unique<NamedFailures>(out, shownName, format, width, height, threads);
}

} // namespace nightdust::app
