#include "png_image.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#if defined(NIGHTDUST_HOST_WITH_PNG)
#include <csetjmp>
#include <png.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace host {

namespace {

std::atomic<unsigned long long> memoryLimit{DEFAULT_IMAGE_MEMORY_LIMIT};

std::string failure(const std::string& path, const std::string& what) {
    return "cannot load image \"" + path + "\": " + what;
}

#if defined(NIGHTDUST_HOST_WITH_PNG)

// No PNG within the pixel limit comes near this size; it only bounds what a file can make us read.
constexpr unsigned long long MAX_FILE_BYTES = 4ull << 30;

constexpr unsigned long long MAX_DEFLATE_RATIO = 1032;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads the whole file. Only a regular file qualifies: its size is known before reading, whereas a
// device such as /dev/zero would feed the reader without end, a pipe could block it for good (hence
// the non-blocking open) and a folder has no bytes to read.
bool readRegularFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        error = failure(path, std::string("cannot open the file (") + std::strerror(errno) + ")");
        return false;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = failure(path, "not a regular file");
        return false;
    }
    if (static_cast<unsigned long long>(info.st_size) > MAX_FILE_BYTES) {
        error = failure(path, "the file is too large");
        return false;
    }
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            error = failure(path, got == 0 ? "the file ends early (truncated)" : "cannot read the file");
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Everything the decoder produces lives here, outside the function that calls setjmp: libpng leaves
// through longjmp on any error, and only memory reached through a pointer is certain to survive that.
struct DecodeState {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t offset = 0;
    char message[256] = {};
    std::vector<Color> pixels;       // the image, row by row from the top
    std::vector<unsigned char> rows; // one row as stored, or every row of an interlaced file
    std::vector<png_bytep> rowPointers;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int channels = 0;
    int bitDepth = 0;
};

std::string megabytes(unsigned long long bytes) {
    return std::to_string((bytes + (1ull << 20) - 1) >> 20) + " MB";
}

void setMessage(DecodeState* state, const char* text) {
    std::strncpy(state->message, text != nullptr ? text : "unknown error", sizeof state->message - 1);
    state->message[sizeof state->message - 1] = '\0';
}

[[noreturn]] void onError(png_structp png, png_const_charp text) {
    setMessage(static_cast<DecodeState*>(png_get_error_ptr(png)), text);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void onRead(png_structp png, png_bytep out, png_size_t length) {
    auto* state = static_cast<DecodeState*>(png_get_io_ptr(png));
    if (length > state->size - state->offset)
        png_error(png, "the file ends early (truncated)");
    std::memcpy(out, state->data + state->offset, length);
    state->offset += length;
}

class ReadStructGuard {
public:
    ReadStructGuard(png_structp png, png_infop info) : png_(png), info_(info) {}
    ~ReadStructGuard() { png_destroy_read_struct(&png_, &info_, nullptr); }
    ReadStructGuard(const ReadStructGuard&) = delete;
    ReadStructGuard& operator=(const ReadStructGuard&) = delete;

private:
    png_structp png_;
    png_infop info_;
};

// One row of 8- or 16-bit samples of 1 to 4 channels as colours.
void convertRow(const DecodeState& state, const unsigned char* in, Color* out) {
    const int bytes = state.bitDepth == 16 ? 2 : 1;
    const double scale = state.bitDepth == 16 ? 65535.0 : 255.0;
    for (png_uint_32 x = 0; x < state.width; ++x) {
        double channel[4] = {};
        for (int c = 0; c < state.channels; ++c) {
            const unsigned value = bytes == 2 ? (unsigned{in[0]} << 8) | in[1] : in[0];
            channel[c] = value / scale;
            in += bytes;
        }
        // One or two channels are grey (and alpha); three or four are RGB (and alpha). Alpha is unused.
        out[x] = state.channels >= 3 ? Color{channel[0], channel[1], channel[2]}
                                     : Color{channel[0], channel[0], channel[0]};
    }
}

void readRowByRow(png_structp png, DecodeState* state, std::size_t rowBytes) {
    state->rows.resize(rowBytes);
    for (png_uint_32 y = 0; y < state->height; ++y) {
        png_read_row(png, state->rows.data(), nullptr);
        convertRow(*state, state->rows.data(),
                   state->pixels.data() + static_cast<std::size_t>(y) * state->width);
    }
}

void readInterlaced(png_structp png, DecodeState* state, std::size_t rowBytes) {
    state->rows.resize(rowBytes * state->height);
    state->rowPointers.resize(state->height);
    for (png_uint_32 y = 0; y < state->height; ++y)
        state->rowPointers[y] = state->rows.data() + rowBytes * y;
    png_read_image(png, state->rowPointers.data());
    for (png_uint_32 y = 0; y < state->height; ++y)
        convertRow(*state, state->rowPointers[y],
                   state->pixels.data() + static_cast<std::size_t>(y) * state->width);
}

// Decodes into state->pixels from 8- or 16-bit samples of 1 to 4 channels. No automatic object of this
// function changes after setjmp, so a longjmp back here finds them all intact.
bool decode(DecodeState* state) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, onError, onWarning);
    if (png == nullptr) {
        setMessage(state, "not enough memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        setMessage(state, "not enough memory");
        return false;
    }
    const ReadStructGuard guard(png, info);
    if (setjmp(png_jmpbuf(png)))
        return false;

    png_set_read_fn(png, state, onRead);
    // The pixel count below is the limit that matters, not the width or height alone.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);

    state->width = png_get_image_width(png, info);
    state->height = png_get_image_height(png, info);
    const unsigned long long pixels = static_cast<unsigned long long>(state->width) * state->height;
    if (pixels > static_cast<unsigned long long>(MAX_PNG_PIXELS)) {
        const std::string text = "image too large (" + std::to_string(state->width) + " x " +
                                 std::to_string(state->height) + " pixels; at most " +
                                 std::to_string(MAX_PNG_PIXELS) + " allowed)";
        setMessage(state, text.c_str());
        return false;
    }

    const int colorType = png_get_color_type(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    state->channels = png_get_channels(png, info);
    state->bitDepth = png_get_bit_depth(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    const std::size_t expected =
        static_cast<std::size_t>(state->width) * state->channels * (state->bitDepth == 16 ? 2 : 1);
    if (state->channels < 1 || state->channels > 4 || (state->bitDepth != 8 && state->bitDepth != 16) ||
        rowBytes != expected) {
        setMessage(state, "unsupported pixel layout");
        return false;
    }

    // Deflate shrinks data at most 1032 to 1 (a 258-byte repeat in two bits), so a file too small to hold
    // the declared rows even at that rate is cut short or forged: refused before memory is set aside
    // for rows that cannot come.
    const unsigned long long rawBytes = static_cast<unsigned long long>(rowBytes) * state->height;
    if (rawBytes / MAX_DEFLATE_RATIO > state->size) {
        const std::string text = "the file ends early (truncated): too small for the " +
                                 std::to_string(state->width) + " x " + std::to_string(state->height) +
                                 " image it declares";
        setMessage(state, text.c_str());
        return false;
    }
    // An interlaced file fills its rows over seven passes, so they are all kept until the last; any
    // other is converted row by row as it is decoded.
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    const unsigned long long need =
        static_cast<unsigned long long>(state->width) * state->height * sizeof(Color) +
        (interlaced ? rawBytes : rowBytes);
    const unsigned long long limit = memoryLimit.load(std::memory_order_relaxed);
    if (need > limit) {
        const std::string text = "the " + std::to_string(state->width) + " x " +
                                 std::to_string(state->height) + " image needs " + megabytes(need) +
                                 " of memory, more than the limit of " + megabytes(limit);
        setMessage(state, text.c_str());
        return false;
    }
    state->pixels.resize(static_cast<std::size_t>(state->width) * state->height);
    if (interlaced)
        readInterlaced(png, state, rowBytes);
    else
        readRowByRow(png, state, rowBytes);
    png_read_end(png, nullptr);
    return true;
}

#endif

} // namespace

void setImageMemoryLimit(unsigned long long bytes) {
    memoryLimit.store(bytes, std::memory_order_relaxed);
}

unsigned long long imageMemoryLimit() {
    return memoryLimit.load(std::memory_order_relaxed);
}

bool loadPng(const std::string& path, RgbImage& image, std::string& error) {
    image = RgbImage{};
    error.clear();
#if !defined(NIGHTDUST_HOST_WITH_PNG)
    error = failure(path, "this build cannot read PNG files");
    return false;
#else
    std::vector<unsigned char> bytes;
    try {
        if (!readRegularFile(path, bytes, error))
            return false;
        if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
            error = failure(path, bytes.empty() ? "the file is empty" : "not a PNG file");
            return false;
        }
        DecodeState state;
        state.data = bytes.data();
        state.size = bytes.size();
        if (!decode(&state)) {
            error = failure(path, state.message);
            return false;
        }
        image.width = static_cast<int>(state.width);
        image.height = static_cast<int>(state.height);
        image.pixels = std::move(state.pixels);
    } catch (const std::bad_alloc&) {
        image = RgbImage{};
        error = failure(path, "not enough memory");
        return false;
    }
    return true;
#endif
}

} // namespace host
