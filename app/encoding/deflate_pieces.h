#pragma once

#include "adler32.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace nightdust::encoding {

// A fast deflate encoder for rendered images, which are mostly long runs of one colour broken by
// stars. It looks for repeats at a few given distances only (1 finds runs of one byte, the pixel size
// finds runs of one colour), never searching a dictionary, and codes each piece as one block with
// Huffman codes made for it (or the fixed ones, when shorter). Pieces compressed apart, on different
// threads, join into one stream: every piece but the last ends on an empty stored block.

// The most bytes deflatePiece appends for `count` input bytes.
std::size_t deflatePieceBound(std::size_t count);

struct DeflatedPiece {
    std::size_t size = 0;    // bytes written
    std::uint32_t adler = 1; // Adler-32 of the input
};

// What a caller may know about its bytes: every byte outside the islands equals `background`. The
// encoder then codes the stretches between islands as runs without reading them.
struct ByteRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};
struct KnownBackground {
    std::span<const ByteRange> islands; // sorted by begin; they may overlap
    unsigned char background = 0;
};

// Writes the deflate blocks of `bytes` to `out`, which has room for deflatePieceBound(bytes.size())
// bytes, byte-aligned at the end; `last` marks the final block of the stream. Distances must lie in
// 1 .. 32768; the first that gives the longest repeat is taken.
DeflatedPiece deflatePiece(std::span<const unsigned char> bytes, std::span<const int> distances, bool last,
                           unsigned char* out, const KnownBackground* known = nullptr);

// The most bytes zlibCompress writes for `count` input bytes.
std::size_t zlibBound(std::size_t count);

// Writes a whole zlib stream of `bytes` (header, one final piece, checksum).
// Returns the bytes written; `out` has room for zlibBound(bytes.size()).
std::size_t zlibCompress(std::span<const unsigned char> bytes, std::span<const int> distances,
                         unsigned char* out, const KnownBackground* known = nullptr);

// The two bytes that open a zlib stream whose deflate data follows.
inline constexpr unsigned char ZLIB_HEADER[2] = {0x78, 0x01};

} // namespace nightdust::encoding
