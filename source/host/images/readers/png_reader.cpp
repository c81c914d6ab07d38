#include "host/images/readers/image_decoders.h"
#include "host/images/readers/image_limits.h"

#if defined(NIGHTDUST_HOST_WITH_PNG)
#include <csetjmp>
#include <cstring>
#include <png.h>
#include <vector>
#endif

namespace host::imagereaders {

#if !defined(NIGHTDUST_HOST_WITH_PNG)

bool decodePng(const unsigned char*, std::size_t, RgbImage&, std::string& reason) {
    reason = "this build cannot read PNG files";
    return false;
}

#else

namespace {

constexpr unsigned long long MAX_DEFLATE_RATIO = 1032;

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

void setMessage(DecodeState* state, const char* text) {
    std::strncpy(state->message, text != nullptr ? text : "unknown error", sizeof state->message - 1);
    state->message[sizeof state->message - 1] = '\0';
}

// admitImage with its refusal copied into the state: the decoder's own frame holds no object with a
// destructor that a longjmp could skip.
// Only the pixel count without `workingBytes`, the memory as well with it.
bool admit(DecodeState* state, const unsigned long long* workingBytes) {
    std::string refusal;
    if (workingBytes ? admitImage(state->width, state->height, *workingBytes, refusal)
                     : withinPixelLimit(state->width, state->height, refusal))
        return true;
    setMessage(state, refusal.c_str());
    return false;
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
    // The pixel count checked below is the limit that matters, not the width or height alone.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);

    state->width = png_get_image_width(png, info);
    state->height = png_get_image_height(png, info);
    if (!admit(state, nullptr))
        return false;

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
        setMessage(state, tooSmallFor(state->width, state->height).c_str());
        return false;
    }
    // An interlaced file fills its rows over seven passes, so they are all kept until the last; any
    // other is converted row by row as it is decoded.
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    const unsigned long long workingBytes = interlaced ? rawBytes : rowBytes;
    if (!admit(state, &workingBytes))
        return false;
    state->pixels.resize(static_cast<std::size_t>(state->width) * state->height);
    if (interlaced)
        readInterlaced(png, state, rowBytes);
    else
        readRowByRow(png, state, rowBytes);
    png_read_end(png, nullptr);
    return true;
}

} // namespace

bool decodePng(const unsigned char* data, std::size_t size, RgbImage& image, std::string& reason) {
    DecodeState state;
    state.data = data;
    state.size = size;
    if (!decode(&state)) {
        reason = state.message;
        return false;
    }
    image.width = static_cast<int>(state.width);
    image.height = static_cast<int>(state.height);
    image.pixels = std::move(state.pixels);
    return true;
}

#endif

} // namespace host::imagereaders
