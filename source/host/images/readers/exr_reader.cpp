#include "host/images/readers/image_decoders.h"
#include "host/images/readers/image_limits.h"

#if defined(NIGHTDUST_HOST_WITH_EXR)
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/openexr.h>

#include <Iex.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>
#endif

namespace host::imagereaders {

#if !defined(NIGHTDUST_HOST_WITH_EXR)

bool decodeExr(const unsigned char*, std::size_t, RgbImage&, std::string& reason) {
    reason = "this build cannot read OpenEXR files";
    return false;
}

#else

namespace {

// Rows read per call; a chunk of the file holds at most 256 (DWAB), so this bounds what the library
// keeps besides the strip.
constexpr long long STRIP_ROWS = 64;
constexpr long long MAX_CHUNK_ROWS = 256;

// The file's bytes, already in memory, as the stream the library reads.
class MemoryStream final : public Imf::IStream {
public:
    MemoryStream(const unsigned char* data, std::size_t size)
        : Imf::IStream("mask"), data_(data), size_(size) {}

    bool read(char c[], int n) override {
        if (n < 0 || static_cast<std::size_t>(n) > size_ - position_)
            throw Iex::InputExc("the file ends early (truncated)");
        std::memcpy(c, data_ + position_, static_cast<std::size_t>(n));
        position_ += static_cast<std::size_t>(n);
        return position_ < size_;
    }
    uint64_t tellg() override { return position_; }
    void seekg(uint64_t position) override {
        position_ = static_cast<std::size_t>(std::min<uint64_t>(position, size_));
    }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

struct CoreSource {
    const unsigned char* data;
    std::size_t size;
    std::string message;
};

int64_t coreRead(exr_const_context_t, void* user, void* buffer, uint64_t size, uint64_t offset,
                 exr_stream_error_func_ptr_t) {
    const auto* source = static_cast<const CoreSource*>(user);
    if (offset >= source->size)
        return 0;
    const uint64_t count = std::min<uint64_t>(size, source->size - offset);
    std::memcpy(buffer, source->data + offset, static_cast<std::size_t>(count));
    return static_cast<int64_t>(count);
}

int64_t coreSize(exr_const_context_t, void* user) {
    return static_cast<int64_t>(static_cast<const CoreSource*>(user)->size);
}

// The core library reports through this instead of printing; the first message says most.
void coreError(exr_const_context_t context, exr_result_t, const char* message) {
    void* user = nullptr;
    if (exr_get_user_data(context, &user) == EXR_ERR_SUCCESS && user != nullptr) {
        auto* source = static_cast<CoreSource*>(user);
        if (source->message.empty() && message != nullptr)
            source->message = message;
    }
}

struct HeaderFacts {
    long long width = 0;
    long long height = 0;
    long long chunks = 0;
};

class CoreContext {
public:
    CoreContext() = default;
    ~CoreContext() {
        if (context_ != nullptr)
            exr_finish(&context_);
    }
    CoreContext(const CoreContext&) = delete;
    CoreContext& operator=(const CoreContext&) = delete;
    exr_context_t* address() { return &context_; }
    exr_context_t get() const { return context_; }

private:
    exr_context_t context_ = nullptr;
};

// The header alone, through the core library, which reads it without setting aside memory for the
// image: the size and the number of chunks are checked before the full reader is opened, since that one
// allocates from them at once.
bool readHeader(const unsigned char* data, std::size_t size, HeaderFacts& facts, std::string& reason) {
    CoreSource source{data, size, {}};
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    init.error_handler_fn = coreError;
    init.user_data = &source;
    init.read_fn = coreRead;
    init.size_fn = coreSize;
    init.flags = EXR_CONTEXT_FLAG_SILENT_HEADER_PARSE;
    CoreContext context;
    if (exr_start_read(context.address(), "mask", &init) != EXR_ERR_SUCCESS) {
        reason = "not a readable OpenEXR header" + (source.message.empty() ? "" : ": " + source.message);
        return false;
    }
    exr_storage_t storage = EXR_STORAGE_SCANLINE;
    exr_attr_box2i_t window{};
    int32_t chunks = 0;
    if (exr_get_storage(context.get(), 0, &storage) != EXR_ERR_SUCCESS ||
        exr_get_data_window(context.get(), 0, &window) != EXR_ERR_SUCCESS ||
        exr_get_chunk_count(context.get(), 0, &chunks) != EXR_ERR_SUCCESS) {
        reason = "not a readable OpenEXR header" + (source.message.empty() ? "" : ": " + source.message);
        return false;
    }
    if (storage == EXR_STORAGE_DEEP_SCANLINE || storage == EXR_STORAGE_DEEP_TILED) {
        reason = "a deep OpenEXR image (several samples a pixel), which a mask cannot use";
        return false;
    }
    facts.width = static_cast<long long>(window.max.x) - window.min.x + 1;
    facts.height = static_cast<long long>(window.max.y) - window.min.y + 1;
    facts.chunks = chunks;
    return true;
}

// Every attribute of the header (or headers, in a multi-part file) claims a size that fits in the file.
// The full reader sets memory aside for an attribute from its claimed size alone, so a damaged size
// would make it ask for gigabytes before it finds the file too short.
bool attributesFitInFile(const unsigned char* data, std::size_t size, std::string& reason) {
    constexpr std::size_t MAX_NAME = 256;
    const bool multiPart = size >= 8 && (data[5] & 0x10) != 0; // version flags, bit 12
    std::size_t at = 8;
    auto readName = [&](std::string& name) {
        name.clear();
        while (at < size && data[at] != 0 && name.size() < MAX_NAME)
            name.push_back(static_cast<char>(data[at++]));
        if (at >= size || data[at] != 0)
            return false;
        ++at;
        return true;
    };
    std::string name;
    std::string type;
    for (bool headerEnded = false;;) {
        if (!readName(name))
            break;
        if (name.empty()) {
            // The end of one header; in a multi-part file an empty header ends the list.
            if (!multiPart || headerEnded)
                return true;
            headerEnded = true;
            continue;
        }
        headerEnded = false;
        if (!readName(type) || size - at < 4)
            break;
        const std::uint32_t claimed = std::uint32_t{data[at]} | std::uint32_t{data[at + 1]} << 8 |
                                      std::uint32_t{data[at + 2]} << 16 | std::uint32_t{data[at + 3]} << 24;
        at += 4;
        if (claimed > size - at) {
            reason = "not a readable OpenEXR header: its attribute \"" + name + "\" claims " +
                     std::to_string(claimed) + " bytes, more than the file holds";
            return false;
        }
        at += claimed;
    }
    reason = "the file ends early (truncated): its OpenEXR header is cut short";
    return false;
}

std::string oneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

enum class Channels { Rgb, Grey };

// Which channels make the colour: R, G and B (a missing one reads as 0), else Y as grey. Luminance-chroma
// files and subsampled channels are not read.
bool chooseChannels(const Imf::Header& header, Channels& channels, unsigned long long& bytesPerPixel,
                    std::string& reason) {
    const Imf::ChannelList& list = header.channels();
    bytesPerPixel = 0;
    std::string names;
    for (auto c = list.begin(); c != list.end(); ++c) {
        bytesPerPixel += c.channel().type == Imf::HALF ? 2 : 4;
        names += (names.empty() ? "" : ", ") + std::string(c.name());
    }
    const char* wanted[] = {"R", "G", "B", "Y"};
    bool any = false;
    for (const char* name : wanted) {
        const Imf::Channel* channel = list.findChannel(name);
        if (channel && (channel->xSampling != 1 || channel->ySampling != 1)) {
            reason = std::string("channel ") + name +
                     " is subsampled (a luminance-chroma file), which is not read";
            return false;
        }
        any = any || channel;
    }
    if (list.findChannel("RY") || list.findChannel("BY")) {
        reason = "a luminance-chroma file (Y, RY, BY channels), which is not read; save it as RGB";
        return false;
    }
    if (!any) {
        reason = "no R, G, B or Y channel (it has " + (names.empty() ? std::string("none") : names) + ")";
        return false;
    }
    const bool rgb = list.findChannel("R") || list.findChannel("G") || list.findChannel("B");
    channels = rgb ? Channels::Rgb : Channels::Grey;
    return true;
}

bool decodeStrips(Imf::InputFile& file, Channels channels, long long width, long long height, RgbImage& image,
                  std::string& reason) {
    const Imath::Box2i window = file.header().dataWindow();
    const int planes = channels == Channels::Rgb ? 3 : 1;
    std::vector<float> strip(static_cast<std::size_t>(width * std::min(STRIP_ROWS, height) * planes));
    // Reserved, then filled strip by strip: a forged header over a few bytes of data fails on its first
    // strip without ever touching the memory it declared.
    image.pixels.reserve(static_cast<std::size_t>(width * height));
    const std::size_t xStride = sizeof(float) * planes;
    const std::size_t yStride = xStride * static_cast<std::size_t>(width);
    for (long long top = 0; top < height; top += STRIP_ROWS) {
        const long long rows = std::min(STRIP_ROWS, height - top);
        const int y0 = static_cast<int>(window.min.y + top);
        // The slices' origin is pixel (min.x, y0) at the strip's start, which may lie far outside it.
        // Computed as an address, not by pointer arithmetic, which may not leave the buffer.
        const std::intptr_t shift =
            static_cast<std::intptr_t>(window.min.x) * static_cast<std::intptr_t>(xStride) +
            static_cast<std::intptr_t>(y0) * static_cast<std::intptr_t>(yStride);
        char* origin = reinterpret_cast<char*>(reinterpret_cast<std::intptr_t>(strip.data()) - shift);
        Imf::FrameBuffer frame;
        const char* names[] = {"R", "G", "B"};
        for (int p = 0; p < planes; ++p)
            frame.insert(channels == Channels::Rgb ? names[p] : "Y",
                         Imf::Slice(Imf::FLOAT, origin + sizeof(float) * p, xStride, yStride, 1, 1, 0.0));
        file.setFrameBuffer(frame);
        file.readPixels(y0, static_cast<int>(y0 + rows - 1));

        const float* in = strip.data();
        for (long long i = 0; i < rows * width; ++i, in += planes) {
            const float r = in[0];
            const float g = planes == 3 ? in[1] : in[0];
            const float b = planes == 3 ? in[2] : in[0];
            if (!std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b)) {
                reason = "pixel (" + std::to_string(i % width) + ", " + std::to_string(top + i / width) +
                         ") holds a value that is not a finite number (NaN or infinite)";
                return false;
            }
            image.pixels.push_back(Color{r, g, b});
        }
    }
    return true;
}

} // namespace

bool decodeExr(const unsigned char* data, std::size_t size, RgbImage& image, std::string& reason) {
    HeaderFacts facts;
    if (!attributesFitInFile(data, size, reason) || !readHeader(data, size, facts, reason))
        return false;
    // Every chunk has an 8-byte entry in the offset table that follows the header.
    if (facts.chunks < 1 || static_cast<unsigned long long>(facts.chunks) * 8 > size) {
        reason = tooSmallFor(facts.width, facts.height);
        return false;
    }
    const unsigned long long width = static_cast<unsigned long long>(facts.width);
    const unsigned long long height = static_cast<unsigned long long>(facts.height);
    const unsigned long long stripBytes =
        width * std::min<unsigned long long>(STRIP_ROWS, height) * 3 * sizeof(float);
    const unsigned long long tableBytes = static_cast<unsigned long long>(facts.chunks) * 8;
    if (!admitImage(width, height, stripBytes + tableBytes, reason))
        return false;
    try {
        MemoryStream stream(data, size);
        Imf::InputFile file(stream);
        Channels channels = Channels::Rgb;
        unsigned long long bytesPerPixel = 0;
        if (!chooseChannels(file.header(), channels, bytesPerPixel, reason))
            return false;
        // Besides the strip and the offset table, the library holds a chunk as stored and as decoded.
        const unsigned long long chunkBytes = 2 * width * MAX_CHUNK_ROWS * bytesPerPixel;
        if (!admitImage(width, height, stripBytes + tableBytes + chunkBytes, reason))
            return false;
        if (!file.isComplete()) {
            reason = "the file ends early (truncated): some of its pixel chunks are missing";
            return false;
        }
        image.width = static_cast<int>(facts.width);
        image.height = static_cast<int>(facts.height);
        if (!decodeStrips(file, channels, facts.width, facts.height, image, reason))
            return false;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        reason = "cannot decode the OpenEXR data: " + oneLine(e.what());
        return false;
    }
    return true;
}

#endif

} // namespace host::imagereaders
