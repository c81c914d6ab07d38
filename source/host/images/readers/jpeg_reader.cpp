#include "host/images/readers/image_decoders.h"
#include "host/images/readers/image_limits.h"

#if defined(NIGHTDUST_HOST_WITH_JPEG)
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <cstring>
#include <jpeglib.h>
#include <string>
#include <vector>
#endif

namespace host::imagereaders {

#if !defined(NIGHTDUST_HOST_WITH_JPEG)

bool decodeJpeg(const unsigned char*, std::size_t, RgbImage&, std::string& reason) {
    reason = "this build cannot read JPEG files";
    return false;
}

#else

namespace {

// A progressive file is decoded scan by scan over the whole image; real files have about ten scans,
// while a forged one can repeat tiny scans until decoding takes hours.
constexpr int MAX_SCANS = 500;

// As with libpng, the error path leaves through longjmp: everything that must survive it lives here.
struct DecodeState {
    jpeg_error_mgr errors{};
    jpeg_source_mgr source{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX + 64] = {};
    bool ranOut = false; // the decoder asked for bytes past the end of the file
    std::vector<Color> pixels;
    std::vector<unsigned char> row;
    JDIMENSION width = 0;
    JDIMENSION height = 0;
};

DecodeState* stateOf(j_common_ptr info) {
    return reinterpret_cast<DecodeState*>(reinterpret_cast<char*>(info->err) - offsetof(DecodeState, errors));
}

void setMessage(DecodeState* state, const char* text) {
    std::strncpy(state->message, text, sizeof state->message - 1);
    state->message[sizeof state->message - 1] = '\0';
}

[[noreturn]] void fail(j_common_ptr info) {
    DecodeState* state = stateOf(info);
    if (state->ranOut)
        setMessage(state, "the file ends early (truncated)");
    else if (state->message[0] == '\0') {
        char text[JMSG_LENGTH_MAX] = {};
        (*info->err->format_message)(info, text);
        std::snprintf(state->message, sizeof state->message, "cannot decode the JPEG data: %s", text);
    }
    std::longjmp(state->jump, 1);
}

// Warnings (level -1) are about corrupt data the library would otherwise paper over with grey; a mask
// made of guesses is refused instead. Trace messages (levels 0 and up) are ignored.
void onMessage(j_common_ptr info, int level) {
    if (level >= 0)
        return;
    DecodeState* state = stateOf(info);
    if (state->ranOut) {
        setMessage(state, "the file ends early (truncated)");
    } else {
        char text[JMSG_LENGTH_MAX] = {};
        (*info->err->format_message)(info, text);
        // The library's warnings mostly say "Corrupt JPEG data: ..." themselves.
        const bool named = std::strncmp(text, "Corrupt JPEG data", 17) == 0;
        std::snprintf(state->message, sizeof state->message, "%s%s",
                      named ? "" : "corrupt JPEG data: ", text);
    }
    std::longjmp(state->jump, 1);
}

void onProgress(j_common_ptr info) {
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > MAX_SCANS) {
        DecodeState* state = stateOf(info);
        std::snprintf(state->message, sizeof state->message, "more than %d progressive scans", MAX_SCANS);
        std::longjmp(state->jump, 1);
    }
}

void startSource(j_decompress_ptr) {}
void endSource(j_decompress_ptr) {}

// The whole file is in memory from the start, so the source has nothing more to give: past the end it
// hands over an end-of-image marker, so that the library stops, and notes that it ran out.
boolean fillSource(j_decompress_ptr info) {
    static const JOCTET END_OF_IMAGE[2] = {0xFF, JPEG_EOI};
    stateOf(reinterpret_cast<j_common_ptr>(info))->ranOut = true;
    info->src->next_input_byte = END_OF_IMAGE;
    info->src->bytes_in_buffer = sizeof END_OF_IMAGE;
    return TRUE;
}

void skipSource(j_decompress_ptr info, long count) {
    if (count <= 0)
        return;
    jpeg_source_mgr* source = info->src;
    while (static_cast<unsigned long>(count) > source->bytes_in_buffer) {
        count -= static_cast<long>(source->bytes_in_buffer);
        fillSource(info);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<std::size_t>(count);
}

class DecompressGuard {
public:
    explicit DecompressGuard(jpeg_decompress_struct* info) : info_(info) {}
    ~DecompressGuard() { jpeg_destroy_decompress(info_); }
    DecompressGuard(const DecompressGuard&) = delete;
    DecompressGuard& operator=(const DecompressGuard&) = delete;

private:
    jpeg_decompress_struct* info_;
};

// The coefficients a multi-scan (progressive) file keeps for the whole image until its last scan: one
// block of 64 16-bit values for every 8 × 8 block of every component.
unsigned long long coefficientBytes(const jpeg_decompress_struct& info) {
    if (!info.progressive_mode)
        return 0;
    unsigned long long bytes = 0;
    for (int c = 0; c < info.num_components; ++c)
        bytes += static_cast<unsigned long long>(info.comp_info[c].width_in_blocks + 1) *
                 (info.comp_info[c].height_in_blocks + 1) * sizeof(JBLOCK);
    return bytes;
}

// admitImage with its refusal copied into the state: the decoder's own frame holds no object with a
// destructor that a longjmp could skip.
bool admit(DecodeState* state, unsigned long long workingBytes) {
    std::string refusal;
    if (admitImage(state->width, state->height, workingBytes, refusal))
        return true;
    setMessage(state, refusal.c_str());
    return false;
}

bool create(DecodeState* state, jpeg_decompress_struct* info) {
    info->err = jpeg_std_error(&state->errors);
    state->errors.error_exit = fail;
    state->errors.emit_message = onMessage;
    if (setjmp(state->jump))
        return false;
    jpeg_create_decompress(info);
    return true;
}

// Decodes into state->pixels. No automatic object of this function changes after setjmp, and none has
// a destructor, so a longjmp back here skips nothing and finds them all intact.
bool decode(DecodeState* state, jpeg_decompress_struct* info, const unsigned char* data, std::size_t size) {
    if (setjmp(state->jump))
        return false;
    state->source.next_input_byte = data;
    state->source.bytes_in_buffer = size;
    state->source.init_source = startSource;
    state->source.fill_input_buffer = fillSource;
    state->source.skip_input_data = skipSource;
    state->source.resync_to_restart = jpeg_resync_to_restart;
    state->source.term_source = endSource;
    info->src = &state->source;
    state->progress.progress_monitor = onProgress;
    info->progress = &state->progress;

    jpeg_read_header(info, TRUE);
    if (state->ranOut) {
        setMessage(state, "the file ends early (truncated)");
        return false;
    }
    state->width = info->image_width;
    state->height = info->image_height;
    if (info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK) {
        setMessage(state, "a CMYK JPEG file; save it as RGB or greyscale");
        return false;
    }
    info->out_color_space = JCS_RGB;

    const unsigned long long rowBytes = static_cast<unsigned long long>(state->width) * 3;
    if (!admit(state, rowBytes + coefficientBytes(*info)))
        return false;
    // A last guard against what the estimate above misses: the library's own allocations for the
    // whole image may take no more than the limit leaves, or it fails instead of growing.
    const unsigned long long pixelBytes =
        static_cast<unsigned long long>(state->width) * state->height * sizeof(Color);
    info->mem->max_memory_to_use =
        static_cast<long>(std::min<unsigned long long>(imageMemoryLimit() - pixelBytes, 0x7fffffffL));

    jpeg_start_decompress(info);
    if (info->output_components != 3) {
        setMessage(state, "unsupported pixel layout");
        return false;
    }
    // Reserved, then filled as rows arrive: a forged header over a few bytes of data fails on its first
    // rows without ever touching the memory it declared.
    state->pixels.reserve(static_cast<std::size_t>(state->width) * state->height);
    state->row.resize(static_cast<std::size_t>(rowBytes));
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = state->row.data();
        if (jpeg_read_scanlines(info, &row, 1) != 1) {
            setMessage(state, "cannot decode the JPEG data: a row did not come");
            return false;
        }
        const unsigned char* in = state->row.data();
        for (JDIMENSION x = 0; x < state->width; ++x, in += 3)
            state->pixels.push_back(Color{in[0] / 255.0, in[1] / 255.0, in[2] / 255.0});
    }
    jpeg_finish_decompress(info);
    if (state->ranOut) {
        setMessage(state, "the file ends early (truncated)");
        return false;
    }
    return true;
}

} // namespace

bool decodeJpeg(const unsigned char* data, std::size_t size, RgbImage& image, std::string& reason) {
    DecodeState state;
    jpeg_decompress_struct info{};
    if (!create(&state, &info)) {
        jpeg_destroy_decompress(&info);
        reason = state.message;
        return false;
    }
    const DecompressGuard guard(&info);
    if (!decode(&state, &info, data, size)) {
        reason = state.message[0] != '\0' ? state.message : "cannot decode the JPEG data";
        return false;
    }
    image.width = static_cast<int>(state.width);
    image.height = static_cast<int>(state.height);
    image.pixels = std::move(state.pixels);
    return true;
}

#endif

} // namespace host::imagereaders
