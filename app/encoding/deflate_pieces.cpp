#include "deflate_pieces.h"

#include "adler32.h"
#include "deflate_codes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nightdust::encoding {

namespace {

using namespace deflate;

// How many bytes from `a` on equal those from `b`, up to `limit`. Most of a sky's bytes lie in long
// runs, so this loop is where the encoder spends its time: sixteen bytes a step.
inline std::size_t matchLength(const unsigned char* a, const unsigned char* b, std::size_t limit) {
    std::size_t n = 0;
#if defined(__SSE2__)
    while (n + 32 <= limit) {
        const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + n));
        const __m128i y0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + n));
        const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + n + 16));
        const __m128i y1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + n + 16));
        const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(x0, y0), _mm_cmpeq_epi8(x1, y1));
        if (_mm_movemask_epi8(both) != 0xFFFF)
            break; // the loop below finds where
        n += 32;
    }
    while (n + 16 <= limit) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + n));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + n));
        const auto equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
        if (equal != 0xFFFFu)
            return n + static_cast<std::size_t>(std::countr_one(equal));
        n += 16;
    }
#endif
    while (n + 8 <= limit) {
        std::uint64_t x = 0, y = 0;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (const std::uint64_t differ = x ^ y)
            return n + static_cast<std::size_t>(std::countr_zero(differ) >> 3);
        n += 8;
    }
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

// Splits the bytes into literals and repeats at the given distances (the first that gives the longest
// repeat wins); returns the bytes' Adler-32.
std::uint32_t findRepeats(std::span<const unsigned char> bytes, std::span<const int> distance,
                          const KnownBackground* known, Tokens& tokens) {
    tokens.clear();
    std::array<std::uint16_t, MAX_DISTANCES> distanceSymbol{};
    std::size_t runSlot = RUN_SLOT;
    for (std::size_t k = 0; k < distance.size(); ++k) {
        distanceSymbol[k] = distanceCodeOf(distance[k]).symbol;
        if (distance[k] == 1 && runSlot == RUN_SLOT)
            runSlot = k;
    }
    const std::uint16_t runSymbol = distanceCodeOf(1).symbol;

    Adler32 adler(1);
    const unsigned char* data = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    std::size_t island = 0; // the first island that ends after i
    while (i < size) {
        const std::size_t limit = std::min(MAX_MATCH, size - i);
        if (known && i > 0 && data[i - 1] == known->background) {
            // Between islands every byte is the background, as is the one before: a run, left unread.
            while (island < known->islands.size() && known->islands[island].end <= i)
                ++island;
            const std::size_t gapEnd = island < known->islands.size() ? known->islands[island].begin : size;
            if (gapEnd > i && gapEnd - i >= MIN_MATCH) {
                // Whole runs of the longest match, then the rest when it is long enough for one.
                const std::size_t full = (gapEnd - i) / MAX_MATCH;
                const std::size_t rest = (gapEnd - i) % MAX_MATCH;
                for (std::size_t k = 0; k < full; ++k)
                    tokens.match(MAX_MATCH, runSlot, runSymbol);
                std::size_t run = full * MAX_MATCH;
                if (rest >= MIN_MATCH) {
                    tokens.match(rest, runSlot, runSymbol);
                    run += rest;
                }
                adler.addLongRun(known->background, run);
                i += run;
                continue;
            }
        }
        std::size_t best = 0;
        std::size_t bestIndex = 0;
        if (limit >= MIN_MATCH) {
            for (std::size_t k = 0; k < distance.size(); ++k) {
                const auto d = static_cast<std::size_t>(distance[k]);
                if (d > i)
                    continue;
                const std::size_t length = matchLength(data + i, data + i - d, limit);
                if (length > best) {
                    best = length;
                    bestIndex = k;
                    if (length == limit)
                        break;
                }
            }
        }
        if (best >= MIN_MATCH) {
            tokens.match(best, bestIndex, distanceSymbol[bestIndex]);
            if (distance[bestIndex] == 1)
                adler.addRun(data[i], static_cast<std::uint32_t>(best));
            else
                for (std::size_t k = 0; k < best; ++k)
                    adler.add(data[i + k]);
            i += best;
        } else {
            tokens.literal(data[i]);
            adler.add(data[i]);
            ++i;
        }
    }
    ++tokens.symbolCount[END_OF_BLOCK];
    return adler.value();
}

} // namespace

std::size_t deflatePieceBound(std::size_t count) {
    // Every byte a 9-bit literal at worst, the block header, end of block and the closing empty block.
    return count + count / 8 + 16;
}

DeflatedPiece deflatePiece(std::span<const unsigned char> bytes, std::span<const int> distances, bool last,
                           unsigned char* out, const KnownBackground* known) {
    thread_local Tokens tokens;
    std::array<int, MAX_DISTANCES> distance{};
    const std::size_t tried = std::min(distances.size(), MAX_DISTANCES);
    for (std::size_t k = 0; k < tried; ++k)
        distance[k] = std::clamp(distances[k], 1, 32768);
    const std::uint32_t adler = findRepeats(bytes, {distance.data(), tried}, known, tokens);

    BitWriter writer(out);
    writeBlock(writer, tokens, {distance.data(), tried}, last);
    if (!last) {
        // An empty stored block: aligns the stream so the next piece can follow byte for byte.
        writer.put({0b000u, 3});
        writer.alignToByte();
        for (unsigned char byte : {0x00, 0x00, 0xFF, 0xFF})
            writer.putByte(byte);
    }
    writer.alignToByte();
    return {writer.written(), adler};
}

std::size_t zlibBound(std::size_t count) {
    return sizeof ZLIB_HEADER + deflatePieceBound(count) + 4;
}

std::size_t zlibCompress(std::span<const unsigned char> bytes, std::span<const int> distances,
                         unsigned char* out, const KnownBackground* known) {
    std::memcpy(out, ZLIB_HEADER, sizeof ZLIB_HEADER);
    const DeflatedPiece piece = deflatePiece(bytes, distances, true, out + sizeof ZLIB_HEADER, known);
    unsigned char* checksum = out + sizeof ZLIB_HEADER + piece.size;
    for (int k = 0; k < 4; ++k)
        checksum[k] = static_cast<unsigned char>(piece.adler >> (24 - 8 * k));
    return sizeof ZLIB_HEADER + piece.size + 4;
}

} // namespace nightdust::encoding
