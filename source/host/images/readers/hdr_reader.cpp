#include "host/images/readers/image_decoders.h"
#include "host/images/readers/image_limits.h"

#if defined(NIGHTDUST_HOST_WITH_HDR)
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

// The Radiance reader of the packaged stb_image, compiled here alone: no other format's decoder, no
// file access of its own, and its functions private to this file.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_HDR
#define STBI_NO_STDIO
#include <stb_image.h>
#endif

namespace host::imagereaders {

#if !defined(NIGHTDUST_HOST_WITH_HDR)

bool decodeHdr(const unsigned char*, std::size_t, RgbImage&, std::string& reason) {
    reason = "this build cannot read Radiance HDR files";
    return false;
}

#else

namespace {

// Run-length coded scanlines store at most 127 pixels of a channel in 2 bytes, 4 channels a pixel: a
// file holds at least one byte for every 16 pixels it declares.
constexpr unsigned long long MAX_PIXELS_PER_BYTE = 16;

// The file in memory as the reader's input. Past the end the source notes that the file was cut short
// and gives bytes of 0xFF: the reader would take a missing byte as 0 and go on, and a run-length count
// of 0 read for ever never ends a scanline, whereas 0xFF is a run of 127 that either fills the
// scanline or is refused as too long, so the reader soon stops.
struct Source {
    const unsigned char* data;
    std::size_t size;
    std::size_t offset = 0;
    bool ranOut = false;
};

int readBytes(void* user, char* out, int count) {
    auto* source = static_cast<Source*>(user);
    const std::size_t left = source->size - source->offset;
    if (left == 0) {
        source->ranOut = true;
        const int n = std::max(count, 0);
        std::memset(out, 0xFF, static_cast<std::size_t>(n));
        return n;
    }
    const std::size_t n = std::min(left, static_cast<std::size_t>(std::max(count, 0)));
    std::memcpy(out, source->data + source->offset, n);
    source->offset += n;
    return static_cast<int>(n);
}

void skipBytes(void* user, int count) {
    auto* source = static_cast<Source*>(user);
    if (count >= 0) {
        const std::size_t left = source->size - source->offset;
        if (static_cast<std::size_t>(count) > left)
            source->ranOut = true;
        source->offset += std::min(left, static_cast<std::size_t>(count));
    } else {
        source->offset -= std::min(source->offset, static_cast<std::size_t>(-static_cast<long long>(count)));
    }
}

int atEnd(void* user) {
    const auto* source = static_cast<const Source*>(user);
    return source->offset >= source->size ? 1 : 0;
}

class FloatPixels {
public:
    explicit FloatPixels(float* pixels) : pixels_(pixels) {}
    ~FloatPixels() { stbi_image_free(pixels_); }
    FloatPixels(const FloatPixels&) = delete;
    FloatPixels& operator=(const FloatPixels&) = delete;
    const float* get() const { return pixels_; }

private:
    float* pixels_;
};

} // namespace

bool decodeHdr(const unsigned char* data, std::size_t size, RgbImage& image, std::string& reason) {
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        reason = "the file is too large";
        return false;
    }
    int width = 0;
    int height = 0;
    int components = 0;
    if (!stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &components)) {
        reason = std::string("not a readable Radiance HDR header: ") + stbi_failure_reason();
        return false;
    }
    const auto w = static_cast<unsigned long long>(width);
    const auto h = static_cast<unsigned long long>(height);
    // The reader's own buffer holds three floats a pixel and one scanline of four bytes a pixel.
    if (!admitImage(w, h, w * h * 3 * sizeof(float) + w * 4, reason))
        return false;
    if (w * h > size * MAX_PIXELS_PER_BYTE) {
        reason = tooSmallFor(w, h);
        return false;
    }

    Source source{data, size};
    const stbi_io_callbacks callbacks{readBytes, skipBytes, atEnd};
    int decodedWidth = 0;
    int decodedHeight = 0;
    const FloatPixels pixels(
        stbi_loadf_from_callbacks(&callbacks, &source, &decodedWidth, &decodedHeight, &components, 3));
    if (pixels.get() == nullptr) {
        reason = source.ranOut ? std::string("the file ends early (truncated)")
                               : std::string("cannot decode the Radiance HDR data: ") + stbi_failure_reason();
        return false;
    }
    if (source.ranOut) {
        reason = "the file ends early (truncated)";
        return false;
    }
    if (decodedWidth != width || decodedHeight != height) {
        reason = "cannot decode the Radiance HDR data: its size changed while it was read";
        return false;
    }
    image.pixels.resize(static_cast<std::size_t>(w * h));
    const float* in = pixels.get();
    for (Color& out : image.pixels) {
        out = Color{in[0], in[1], in[2]};
        in += 3;
    }
    image.width = width;
    image.height = height;
    return true;
}

#endif

} // namespace host::imagereaders
