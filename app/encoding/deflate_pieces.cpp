#include "deflate_pieces.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nightdust::app {

namespace {

static_assert(std::endian::native == std::endian::little, "the bit writer stores little-endian words");

constexpr std::uint32_t ADLER_MODULUS = 65521;
// The most bytes summed before b can overflow 32 bits (from sums below the modulus).
constexpr std::size_t ADLER_MAX_RUN = 5552;

constexpr std::size_t MIN_MATCH = 3;
constexpr std::size_t MAX_MATCH = 258;

constexpr std::uint32_t reverseBits(std::uint32_t code, int length) {
    std::uint32_t reversed = 0;
    for (int i = 0; i < length; ++i)
        reversed |= ((code >> i) & 1u) << (length - 1 - i);
    return reversed;
}

// A code as the bit writer takes it: the bits in the order they go out, and their count.
struct Code {
    std::uint32_t bits = 0;
    int length = 0;
};

// The fixed Huffman code of a literal/length symbol.
constexpr Code fixedSymbolCode(int symbol) {
    if (symbol < 144)
        return {reverseBits(0x30u + static_cast<std::uint32_t>(symbol), 8), 8};
    if (symbol < 256)
        return {reverseBits(0x190u + static_cast<std::uint32_t>(symbol - 144), 9), 9};
    if (symbol < 280)
        return {reverseBits(static_cast<std::uint32_t>(symbol - 256), 7), 7};
    return {reverseBits(0xC0u + static_cast<std::uint32_t>(symbol - 280), 8), 8};
}

constexpr std::array<int, 29> LENGTH_BASE = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> LENGTH_EXTRA = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> DISTANCE_BASE = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                               33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> DISTANCE_EXTRA = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

struct FixedCodes {
    std::array<Code, 256> literal{};
    std::array<Code, MAX_MATCH + 1> length{}; // symbol and extra bits of each match length
    Code endOfBlock{};
};

constexpr FixedCodes makeFixedCodes() {
    FixedCodes codes;
    for (int s = 0; s < 256; ++s)
        codes.literal[static_cast<std::size_t>(s)] = fixedSymbolCode(s);
    codes.endOfBlock = fixedSymbolCode(256);
    for (int length = static_cast<int>(MIN_MATCH); length <= static_cast<int>(MAX_MATCH); ++length) {
        int index = 28;
        while (LENGTH_BASE[static_cast<std::size_t>(index)] > length)
            --index;
        const Code symbol = fixedSymbolCode(257 + index);
        const auto extra = static_cast<std::uint32_t>(length - LENGTH_BASE[static_cast<std::size_t>(index)]);
        codes.length[static_cast<std::size_t>(length)] = {symbol.bits | (extra << symbol.length),
                                                          symbol.length +
                                                              LENGTH_EXTRA[static_cast<std::size_t>(index)]};
    }
    return codes;
}

constexpr FixedCodes FIXED = makeFixedCodes();

// The fixed code of a distance (five bits, then the extra bits).
Code distanceCode(int distance) {
    int index = 29;
    while (DISTANCE_BASE[static_cast<std::size_t>(index)] > distance)
        --index;
    const auto extra = static_cast<std::uint32_t>(distance - DISTANCE_BASE[static_cast<std::size_t>(index)]);
    return {reverseBits(static_cast<std::uint32_t>(index), 5) | (extra << 5),
            5 + DISTANCE_EXTRA[static_cast<std::size_t>(index)]};
}

// Deflate's bit order: codes go out from their lowest bit, bytes fill from their lowest bit.
class BitWriter {
public:
    explicit BitWriter(unsigned char* out) : out_(out), start_(out) {}

    void put(Code code) {
        pending_ |= static_cast<std::uint64_t>(code.bits) << count_;
        count_ += code.length;
        if (count_ >= 32) {
            const auto word = static_cast<std::uint32_t>(pending_);
            std::memcpy(out_, &word, 4);
            out_ += 4;
            pending_ >>= 32;
            count_ -= 32;
        }
    }

    // Pads with zero bits to the next byte boundary.
    void alignToByte() {
        while (count_ > 0) {
            *out_++ = static_cast<unsigned char>(pending_);
            pending_ >>= 8;
            count_ -= 8;
        }
        pending_ = 0;
        count_ = 0;
    }

    void putByte(unsigned char byte) { *out_++ = byte; } // only when aligned

    std::size_t written() const { return static_cast<std::size_t>(out_ - start_); }

private:
    unsigned char* out_;
    unsigned char* start_;
    std::uint64_t pending_ = 0;
    int count_ = 0; // below 32 between calls; a code is at most 31 bits
};

class Adler {
public:
    explicit Adler(std::uint32_t start) : a_(start & 0xFFFFu), b_(start >> 16) {}

    void add(unsigned char byte) {
        a_ += byte;
        b_ += a_;
        if (++unreduced_ == ADLER_MAX_RUN)
            reduce();
    }

    // `count` (at most MAX_MATCH) copies of one byte, in closed form.
    void addRun(unsigned char byte, std::uint32_t count) {
        reduce();
        b_ = (b_ + count * a_ + byte * (count * (count + 1) / 2)) % ADLER_MODULUS;
        a_ = (a_ + count * byte) % ADLER_MODULUS;
    }

    // Any number of copies of one byte, in closed form.
    void addLongRun(unsigned char byte, std::size_t count) {
        reduce();
        const std::uint64_t n = count % ADLER_MODULUS;
        // n (n + 1) / 2 with the halving done before the product can overflow.
        const std::uint64_t triangle = (n % 2 == 0 ? (n / 2) * (n + 1) : n * ((n + 1) / 2)) % ADLER_MODULUS;
        b_ = static_cast<std::uint32_t>((b_ + n * a_ + byte * triangle) % ADLER_MODULUS);
        a_ = static_cast<std::uint32_t>((a_ + n * byte) % ADLER_MODULUS);
    }

    std::uint32_t value() {
        reduce();
        return (b_ << 16) | a_;
    }

private:
    void reduce() {
        a_ %= ADLER_MODULUS;
        b_ %= ADLER_MODULUS;
        unreduced_ = 0;
    }

    std::uint32_t a_;
    std::uint32_t b_;
    std::size_t unreduced_ = 0;
};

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

constexpr std::size_t MAX_DISTANCES = 8;

} // namespace

std::uint32_t adler32(std::uint32_t adler, const unsigned char* bytes, std::size_t count) {
    Adler sum(adler);
    for (std::size_t i = 0; i < count; ++i)
        sum.add(bytes[i]);
    return sum.value();
}

std::uint32_t adler32Combine(std::uint32_t first, std::uint32_t second, std::size_t secondLength) {
    // a = a1 + a2 - 1, b = b1 + b2 + n2 * (a1 - 1), all modulo 65521.
    const std::uint64_t n = secondLength % ADLER_MODULUS;
    const std::uint64_t a1 = first & 0xFFFFu, b1 = first >> 16;
    const std::uint64_t a2 = second & 0xFFFFu, b2 = second >> 16;
    const std::uint64_t a = (a1 + a2 + ADLER_MODULUS - 1) % ADLER_MODULUS;
    const std::uint64_t b = (b1 + b2 + n * (a1 + ADLER_MODULUS - 1)) % ADLER_MODULUS;
    return static_cast<std::uint32_t>((b << 16) | a);
}

std::size_t deflatePieceBound(std::size_t count) {
    // Every byte a 9-bit literal at worst, the block header, end of block and the closing empty block.
    return count + count / 8 + 16;
}

DeflatedPiece deflatePiece(std::span<const unsigned char> bytes, std::span<const int> distances, bool last,
                           unsigned char* out, const KnownBackground* known) {
    std::array<int, MAX_DISTANCES> distance{};
    std::array<Code, MAX_DISTANCES> code{};
    const std::size_t tried = std::min(distances.size(), MAX_DISTANCES);
    for (std::size_t k = 0; k < tried; ++k) {
        distance[k] = std::clamp(distances[k], 1, 32768);
        code[k] = distanceCode(distance[k]);
    }

    BitWriter writer(out);
    Adler adler(1);
    writer.put({last ? 0b011u : 0b010u, 3}); // BFINAL, then BTYPE 01: fixed Huffman codes
    const unsigned char* data = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    std::size_t island = 0; // the first island that ends after i
    const Code runCode = distanceCode(1);
    const Code longestRun = {FIXED.length[MAX_MATCH].bits | (runCode.bits << FIXED.length[MAX_MATCH].length),
                             FIXED.length[MAX_MATCH].length + runCode.length};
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
                    writer.put(longestRun);
                std::size_t run = full * MAX_MATCH;
                if (rest >= MIN_MATCH) {
                    writer.put(FIXED.length[rest]);
                    writer.put(runCode);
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
            for (std::size_t k = 0; k < tried; ++k) {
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
            writer.put(FIXED.length[best]);
            writer.put(code[bestIndex]);
            if (distance[bestIndex] == 1)
                adler.addRun(data[i], static_cast<std::uint32_t>(best));
            else
                for (std::size_t k = 0; k < best; ++k)
                    adler.add(data[i + k]);
            i += best;
        } else {
            writer.put(FIXED.literal[data[i]]);
            adler.add(data[i]);
            ++i;
        }
    }
    writer.put(FIXED.endOfBlock);
    if (!last) {
        // An empty stored block: aligns the stream so the next piece can follow byte for byte.
        writer.put({0b000u, 3});
        writer.alignToByte();
        for (unsigned char byte : {0x00, 0x00, 0xFF, 0xFF})
            writer.putByte(byte);
    }
    writer.alignToByte();
    return {writer.written(), adler.value()};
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

} // namespace nightdust::app
