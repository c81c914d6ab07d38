#include "deflate_pieces.h"
#include "image_encoder.h"
#include "scratch_buffer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace nightdust::encoding {

namespace {

static_assert(std::endian::native == std::endian::little, "EXR data is little-endian");

// ZIP compression: each block of 16 scan lines is one zlib stream.
constexpr int EXR_LINES_PER_BLOCK = 16;
constexpr unsigned char EXR_ZIP_COMPRESSION = 3;
constexpr std::int32_t EXR_FLOAT = 2;

// Repeats of the byte before (black, and any flat channel, turn into runs) and of the byte pair before
// (a flat non-zero channel turns into a two-byte pattern).
constexpr std::array<int, 2> EXR_DISTANCES = {1, 2};

template <typename T> void putLittleEndian(std::vector<unsigned char>& out, T value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

void putString(std::vector<unsigned char>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

void putAttribute(std::vector<unsigned char>& out, std::string_view name, std::string_view type,
                  const std::vector<unsigned char>& value) {
    putString(out, name);
    putString(out, type);
    putLittleEndian(out, static_cast<std::int32_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
}

// A thread's buffers for encoding blocks. Between blocks `split` is all zero and `delta` the
// differences of all zero bytes.
struct Scratch {
    ScratchBuffer split;
    ScratchBuffer delta;
    ScratchBuffer packed;
    std::vector<std::size_t> written; // where the block's pixels other than black went, in the even half
    std::vector<ByteRange> islands;   // the differences they changed
};

// The difference ZIP compressions store at byte k of a block of zero bytes.
inline unsigned char blackDifference(std::size_t k) {
    return k == 0 ? 0 : 128;
}

// The difference ZIP compressions store at byte k: the byte less the one before, plus 128.
inline unsigned char difference(const unsigned char* split, std::size_t k) {
    return k == 0 ? split[0] : static_cast<unsigned char>(split[k] - split[k - 1] + 128);
}

Scratch& threadScratch(std::size_t rawSize) {
    thread_local Scratch scratch;
    if (scratch.split.size() < rawSize) {
        scratch.split.reserve(rawSize);
        scratch.delta.reserve(rawSize);
        scratch.delta.data()[0] = blackDifference(0);
        std::memset(scratch.delta.data() + 1, blackDifference(1), rawSize - 1);
    }
    return scratch;
}

// Calls `touch` with every difference that a written byte pair changes: the pair's two bytes and the
// one after, in both halves.
template <typename Touch>
void forEachTouchedDifference(const std::vector<std::size_t>& written, std::size_t half, std::size_t rawSize,
                              Touch touch) {
    for (std::size_t at : written)
        for (std::size_t start : {at, half + at})
            for (std::size_t k = start; k < std::min(start + 3, rawSize); ++k)
                touch(k);
}

// Above one written pair per this many bytes, working out every difference is cheaper.
constexpr std::size_t SPARSE_SHARE = 32;

bool isSparse(const std::vector<std::size_t>& written, std::size_t rawSize) {
    return written.size() * SPARSE_SHARE < rawSize;
}

// Puts a thread's buffers back to black, however a block's encoding ends.
struct BackToBlack {
    Scratch& scratch;
    std::size_t half;
    std::size_t rawSize;
    ~BackToBlack() {
        unsigned char* split = scratch.split.data();
        unsigned char* delta = scratch.delta.data();
        if (isSparse(scratch.written, rawSize)) {
            for (std::size_t at : scratch.written) {
                std::memset(split + at, 0, 2);
                std::memset(split + half + at, 0, 2);
            }
            forEachTouchedDifference(scratch.written, half, rawSize,
                                     [&](std::size_t k) { delta[k] = blackDifference(k); });
        } else {
            std::memset(split, 0, rawSize);
            delta[0] = blackDifference(0);
            std::memset(delta + 1, blackDifference(1), rawSize - 1);
        }
    }
};

class ExrEncoder final : public ImageEncoder {
public:
    ExrEncoder(int width, int height)
        : ImageEncoder(width, height, EXR_LINES_PER_BLOCK), blocks_(static_cast<std::size_t>(pieceCount())) {}

    void encodePiece(const ImagePiece& source) override {
        const int piece = source.index;
        // A block's data is each line's channels in name order (B, G, R), each channel's values in a row.
        // ZIP compressions first split the bytes, those at even positions ahead of those at odd ones, and
        // replace each byte by its difference from the one before, plus 128.
        const std::size_t lineFloats = 3 * static_cast<std::size_t>(width());
        const std::size_t rawSize = lineFloats * 4 * static_cast<std::size_t>(rowCount(piece));
        const std::size_t half = rawSize / 2;
        Scratch& scratch = threadScratch(rawSize);
        unsigned char* split = scratch.split.data();
        unsigned char* delta = scratch.delta.data();
        std::vector<std::size_t>& written = scratch.written;
        written.clear();
        const BackToBlack restore{scratch, half, rawSize};
        // Most of a sky is black, which is all zero bytes, and its differences all 128: both buffers hold
        // that between blocks, and only the other pixels are written and worked out.
        for (int r = 0; r < rowCount(piece); ++r) {
            const int y = firstRow(piece) + r;
            // Float k of the block sits at raw byte 4k, so its bytes 0 and 2 go to the even half at 2k, its
            // bytes 1 and 3 to the odd half at 2k. Channel B's line comes first, then G's, then R's.
            const std::size_t lineStart = 2 * static_cast<std::size_t>(r) * lineFloats;
            const std::size_t channelStep = 2 * static_cast<std::size_t>(width());
            // Channel by channel, so that the places written come in increasing order.
            for (int channel = 0; channel < 3; ++channel) {
                const std::size_t channelStart = lineStart + static_cast<std::size_t>(channel) * channelStep;
                source.nonBlack.forEachIn(y, [&](int x) {
                    const Rgb c = source.image.pixel(x, y);
                    const double value = channel == 0 ? c.b : channel == 1 ? c.g : c.r;
                    const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(value));
                    const auto evenPair =
                        static_cast<std::uint16_t>((bits & 0xFFu) | ((bits >> 8) & 0xFF00u));
                    const auto oddPair =
                        static_cast<std::uint16_t>(((bits >> 8) & 0xFFu) | ((bits >> 16) & 0xFF00u));
                    const std::size_t at = channelStart + 2 * static_cast<std::size_t>(x);
                    written.push_back(at);
                    std::memcpy(split + at, &evenPair, 2);
                    std::memcpy(split + half + at, &oddPair, 2);
                });
            }
        }

        const std::size_t bound = zlibBound(rawSize);
        ScratchBuffer& packed = scratch.packed;
        packed.reserve(bound, false); // a sky compresses to a small part of it
        std::size_t size = 0;
        if (isSparse(written, rawSize)) {
            // Few pixels written: only the differences around them change, and the encoder is told where
            // they are; the rest it codes as runs of 128 without reading them.
            std::vector<ByteRange>& islands = scratch.islands;
            islands.clear();
            islands.push_back({0, 1}); // the first difference is the first byte itself
            forEachTouchedDifference(written, half, rawSize,
                                     [&](std::size_t k) { delta[k] = difference(split, k); });
            // In increasing order: the even half's places, then the odd half's.
            for (std::size_t start : {std::size_t{0}, half})
                for (std::size_t at : written)
                    islands.push_back({start + at, std::min(start + at + 3, rawSize)});
            const KnownBackground known{islands, blackDifference(1)};
            size = zlibCompress({delta, rawSize}, EXR_DISTANCES, packed.data(), &known);
        } else {
            // Through plain pointers, so the loop is not tied to the vectors' bookkeeping and vectorises.
            const unsigned char* __restrict from = split;
            unsigned char* __restrict to = delta;
            to[0] = from[0];
            for (std::size_t k = 1; k < rawSize; ++k)
                to[k] = static_cast<unsigned char>(from[k] - from[k - 1] + 128);
            size = zlibCompress({delta, rawSize}, EXR_DISTANCES, packed.data());
        }

        // Data that does not shrink is stored as it is; readers tell by the size.
        const bool compressed = size < rawSize;
        const std::size_t dataSize = compressed ? size : rawSize;
        std::vector<unsigned char> block(8 + dataSize);
        const auto line = static_cast<std::int32_t>(firstRow(piece));
        const auto stored = static_cast<std::int32_t>(dataSize);
        std::memcpy(block.data(), &line, 4);
        std::memcpy(block.data() + 4, &stored, 4);
        if (compressed) {
            std::memcpy(block.data() + 8, packed.data(), size);
        } else {
            unsigned char* out = block.data() + 8;
            for (int y = firstRow(piece); y < firstRow(piece) + rowCount(piece); ++y) {
                for (int channel = 0; channel < 3; ++channel)
                    for (int x = 0; x < width(); ++x, out += 4) {
                        const Rgb c = source.image.pixel(x, y);
                        const float value = static_cast<float>(channel == 0 ? c.b : channel == 1 ? c.g : c.r);
                        std::memcpy(out, &value, 4);
                    }
            }
        }
        blocks_[static_cast<std::size_t>(piece)] = std::move(block);
    }

    bool writeTo(std::FILE* file) const override {
        std::vector<unsigned char> head = {0x76, 0x2F, 0x31, 0x01}; // magic number
        putLittleEndian(head, std::int32_t{2});                     // version 2, one part of scan lines

        std::vector<unsigned char> value;
        for (const char* name : {"B", "G", "R"}) {
            putString(value, name);
            putLittleEndian(value, EXR_FLOAT);
            value.insert(value.end(), {0, 0, 0, 0}); // not perceptually linear; reserved
            putLittleEndian(value, std::int32_t{1}); // x sampling
            putLittleEndian(value, std::int32_t{1}); // y sampling
        }
        value.push_back(0);
        putAttribute(head, "channels", "chlist", value);
        putAttribute(head, "compression", "compression", {EXR_ZIP_COMPRESSION});
        value.clear();
        for (std::int32_t bound : {0, 0, width() - 1, height() - 1})
            putLittleEndian(value, bound);
        putAttribute(head, "dataWindow", "box2i", value);
        putAttribute(head, "displayWindow", "box2i", value);
        putAttribute(head, "lineOrder", "lineOrder", {0}); // increasing y
        value.clear();
        putLittleEndian(value, 1.0f);
        putAttribute(head, "pixelAspectRatio", "float", value);
        putAttribute(head, "screenWindowWidth", "float", value);
        value.clear();
        putLittleEndian(value, 0.0f);
        putLittleEndian(value, 0.0f);
        putAttribute(head, "screenWindowCenter", "v2f", value);
        head.push_back(0); // end of header

        // The offset table: where each block starts in the file.
        std::uint64_t offset = head.size() + 8 * blocks_.size();
        for (const std::vector<unsigned char>& block : blocks_) {
            putLittleEndian(head, offset);
            offset += block.size();
        }
        if (std::fwrite(head.data(), 1, head.size(), file) != head.size())
            return false;
        for (const std::vector<unsigned char>& block : blocks_)
            if (std::fwrite(block.data(), 1, block.size(), file) != block.size())
                return false;
        return true;
    }

private:
    std::vector<std::vector<unsigned char>> blocks_; // each: first line, data size, data
};

} // namespace

std::unique_ptr<ImageEncoder> makeExrEncoder(int width, int height) {
    return std::make_unique<ExrEncoder>(width, height);
}

} // namespace nightdust::encoding
