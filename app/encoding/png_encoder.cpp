#include "deflate_pieces.h"
#include "image_encoder.h"
#include "scratch_buffer.h"

#include <zlib.h>

#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace nightdust::encoding {

namespace {

// Rows per independently compressed piece: enough to make the five bytes that close a piece negligible,
// few enough to spread a texture over every render thread.
constexpr int PNG_ROWS_PER_PIECE = 16;

constexpr unsigned char PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// An IDAT chunk holds at most this much, well below the format's 2^31 - 1.
constexpr std::size_t MAX_CHUNK_DATA = std::size_t{1} << 30;

// The 8-bit value of a channel: clamped to [0, 1], times 255, rounded half away from zero; NaN gives 0.
inline unsigned char channelByte(double value) {
    if (!(value > 0.0))
        return 0;
    if (value >= 1.0)
        return 255;
    // x - trunc(x) is exact here, so this is lround without its call.
    const double x = value * 255.0;
    const int whole = static_cast<int>(x);
    return static_cast<unsigned char>(x - whole >= 0.5 ? whole + 1 : whole);
}

void putBigEndian(std::vector<unsigned char>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

// Appends a chunk: length, type, data, CRC of type and data.
void appendChunk(std::vector<unsigned char>& out, const char (&type)[5], const unsigned char* data,
                 std::size_t size) {
    putBigEndian(out, static_cast<std::uint32_t>(size));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    const uLong crc = ::crc32_z(0, out.data() + typeAt, 4 + size);
    putBigEndian(out, static_cast<std::uint32_t>(crc));
}

// A thread's buffers for encoding pieces.
struct Scratch {
    ScratchBuffer raw; // all zero between pieces
    ScratchBuffer packed;
    std::vector<ByteRange> islands; // where the piece's pixels other than black went
};

Scratch& threadScratch(std::size_t rawSize) {
    thread_local Scratch scratch;
    scratch.raw.reserve(rawSize);
    return scratch;
}

// Clears the islands written into a piece's buffer, however the piece's encoding ends.
struct BackToBlack {
    unsigned char* raw;
    const std::vector<ByteRange>& islands;
    ~BackToBlack() {
        for (const ByteRange& island : islands)
            std::memset(raw + island.begin, 0, island.end - island.begin);
    }
};

class PngEncoder final : public ImageEncoder {
public:
    PngEncoder(int width, int height)
        : ImageEncoder(width, height, PNG_ROWS_PER_PIECE), pieces_(static_cast<std::size_t>(pieceCount())) {}

    void encodePiece(const ImagePiece& source) override {
        const int piece = source.index;
        // Each row is its filter type (0, none: runs of one colour are found by the repeats) and then
        // the row's bytes.
        const std::size_t stride = 1 + 3 * static_cast<std::size_t>(width());
        const std::size_t rawSize = stride * static_cast<std::size_t>(rowCount(piece));
        Scratch& scratch = threadScratch(rawSize);
        unsigned char* raw = scratch.raw.data();
        // The buffer is all zero between pieces (black, and filter type 0 on every row): only the other
        // pixels are written, as islands in the black, and cleared again however this piece ends.
        std::vector<ByteRange>& islands = scratch.islands;
        islands.clear();
        const BackToBlack restore{raw, islands};
        for (int r = 0; r < rowCount(piece); ++r) {
            const std::size_t rowStart = static_cast<std::size_t>(r) * stride + 1;
            const int y = firstRow(piece) + r;
            source.nonBlack.forEachIn(y, [&](int x) {
                const std::size_t at = rowStart + 3 * static_cast<std::size_t>(x);
                islands.push_back({at, at + 3});
                const Rgb c = source.image.pixel(x, y);
                raw[at] = channelByte(c.r);
                raw[at + 1] = channelByte(c.g);
                raw[at + 2] = channelByte(c.b);
            });
        }

        const bool first = piece == 0;
        const bool last = piece == pieceCount() - 1;
        const std::size_t bound = sizeof ZLIB_HEADER + deflatePieceBound(rawSize);
        ScratchBuffer& packed = scratch.packed;
        packed.reserve(bound, false); // a sky compresses to a small part of it
        std::size_t size = 0;
        if (first) {
            std::memcpy(packed.data(), ZLIB_HEADER, sizeof ZLIB_HEADER);
            size = sizeof ZLIB_HEADER;
        }
        // Repeats of the byte before (runs of black) and of the pixel before (runs of one colour); within
        // reach, the row above.
        std::array<int, 3> distances = {1, 3, static_cast<int>(stride)};
        const std::size_t tried = stride <= 32768 ? 3 : 2;
        const KnownBackground black{islands, 0};
        const DeflatedPiece deflated =
            deflatePiece({raw, rawSize}, {distances.data(), tried}, last, packed.data() + size, &black);
        size += deflated.size;

        Piece& result = pieces_[static_cast<std::size_t>(piece)];
        result.adler = deflated.adler;
        result.rawSize = rawSize;
        result.chunks.clear();
        for (std::size_t at = 0; at < size; at += MAX_CHUNK_DATA)
            appendChunk(result.chunks, "IDAT", packed.data() + at, std::min(MAX_CHUNK_DATA, size - at));
    }

    bool writeTo(std::FILE* file) const override {
        std::vector<unsigned char> head(PNG_SIGNATURE, PNG_SIGNATURE + sizeof PNG_SIGNATURE);
        std::array<unsigned char, 13> header{};
        for (int k = 0; k < 4; ++k) {
            header[static_cast<std::size_t>(k)] = static_cast<unsigned char>(width() >> (24 - 8 * k));
            header[static_cast<std::size_t>(4 + k)] = static_cast<unsigned char>(height() >> (24 - 8 * k));
        }
        header[8] = 8;  // bits per channel
        header[9] = 2;  // RGB
        header[10] = 0; // deflate
        header[11] = 0; // adaptive filtering
        header[12] = 0; // not interlaced
        appendChunk(head, "IHDR", header.data(), header.size());
        if (std::fwrite(head.data(), 1, head.size(), file) != head.size())
            return false;

        std::uint32_t adler = 1;
        for (const Piece& piece : pieces_) {
            if (std::fwrite(piece.chunks.data(), 1, piece.chunks.size(), file) != piece.chunks.size())
                return false;
            adler = adler32Combine(adler, piece.adler, piece.rawSize);
        }
        std::vector<unsigned char> tail;
        const std::array<unsigned char, 4> checksum = {
            static_cast<unsigned char>(adler >> 24), static_cast<unsigned char>(adler >> 16),
            static_cast<unsigned char>(adler >> 8), static_cast<unsigned char>(adler)};
        appendChunk(tail, "IDAT", checksum.data(), checksum.size());
        appendChunk(tail, "IEND", nullptr, 0);
        return std::fwrite(tail.data(), 1, tail.size(), file) == tail.size();
    }

private:
    struct Piece {
        std::vector<unsigned char> chunks; // the piece's compressed bytes, framed as IDAT chunks
        std::uint32_t adler = 1;
        std::size_t rawSize = 0;
    };
    std::vector<Piece> pieces_;
};

} // namespace

unsigned char pngChannel(double value) {
    return channelByte(value);
}

std::unique_ptr<ImageEncoder> makePngEncoder(int width, int height) {
    return std::make_unique<PngEncoder>(width, height);
}

} // namespace nightdust::encoding
