#include "deflate_pieces.h"

#include "huffman_codes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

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
constexpr std::size_t END_OF_BLOCK = 256;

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

// The fixed Huffman code's length of a literal/length symbol.
constexpr int fixedLength(int symbol) {
    return symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
}

// Where a length or distance sits in deflate's codes: its symbol and extra bits.
struct LengthCode {
    std::uint16_t symbol = 0;
    std::uint8_t extraLength = 0;
    std::uint16_t extraBits = 0;
};

constexpr std::array<LengthCode, MAX_MATCH + 1> makeLengthCodes() {
    std::array<LengthCode, MAX_MATCH + 1> codes{};
    for (int length = static_cast<int>(MIN_MATCH); length <= static_cast<int>(MAX_MATCH); ++length) {
        int index = 28;
        while (LENGTH_BASE[static_cast<std::size_t>(index)] > length)
            --index;
        codes[static_cast<std::size_t>(length)] = {
            static_cast<std::uint16_t>(257 + index),
            static_cast<std::uint8_t>(LENGTH_EXTRA[static_cast<std::size_t>(index)]),
            static_cast<std::uint16_t>(length - LENGTH_BASE[static_cast<std::size_t>(index)])};
    }
    return codes;
}

constexpr std::array<LengthCode, MAX_MATCH + 1> LENGTH_CODES = makeLengthCodes();

LengthCode distanceCodeOf(int distance) {
    int index = 29;
    while (DISTANCE_BASE[static_cast<std::size_t>(index)] > distance)
        --index;
    return {static_cast<std::uint16_t>(index),
            static_cast<std::uint8_t>(DISTANCE_EXTRA[static_cast<std::size_t>(index)]),
            static_cast<std::uint16_t>(distance - DISTANCE_BASE[static_cast<std::size_t>(index)])};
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

// The repeats and literals of a piece, and how often each symbol occurs.
struct Tokens {
    struct Token {
        std::uint16_t value;    // the literal byte, or the match length
        std::uint8_t isMatch;   // 0 or 1
        std::uint8_t candidate; // which of the distances tried
    };
    std::vector<Token> list;
    std::array<std::uint32_t, 286> symbolCount{}; // literals, end of block, lengths
    std::array<std::uint32_t, 30> distanceCount{};

    void clear() {
        list.clear();
        symbolCount.fill(0);
        distanceCount.fill(0);
    }
    void literal(unsigned char byte) {
        list.push_back({byte, 0, 0});
        ++symbolCount[byte];
    }
    void match(std::size_t length, std::size_t candidate, std::uint16_t distanceSymbol) {
        list.push_back({static_cast<std::uint16_t>(length), 1, static_cast<std::uint8_t>(candidate)});
        ++symbolCount[LENGTH_CODES[length].symbol];
        ++distanceCount[distanceSymbol];
    }
};

// Where runs between islands go in the candidate list when distance 1 is not among those tried.
constexpr std::size_t RUN_SLOT = MAX_DISTANCES;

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

    Adler adler(1);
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

// The order in which a dynamic block gives the code lengths of the code-length alphabet.
constexpr std::array<int, 19> CODE_LENGTH_ORDER = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                   11, 4,  12, 3, 13, 2, 14, 1, 15};
constexpr std::array<int, 19> CODE_LENGTH_EXTRA = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

// A dynamic block's code lengths, run-length coded: code-length symbols with their extra bits.
struct LengthRuns {
    struct Run {
        std::uint8_t symbol;
        std::uint8_t extra;
    };
    std::vector<Run> runs;
    std::array<std::uint32_t, 19> count{};

    void add(std::uint8_t symbol, std::size_t extra) {
        runs.push_back({symbol, static_cast<std::uint8_t>(extra)});
        ++count[symbol];
    }
};

LengthRuns runLengthCode(std::span<const std::uint8_t> lengths) {
    LengthRuns coded;
    for (std::size_t i = 0; i < lengths.size();) {
        const std::uint8_t value = lengths[i];
        std::size_t same = 1;
        while (i + same < lengths.size() && lengths[i + same] == value)
            ++same;
        std::size_t left = same;
        if (value == 0) {
            while (left >= 11) {
                const std::size_t n = std::min<std::size_t>(left, 138);
                coded.add(18, n - 11);
                left -= n;
            }
            if (left >= 3) {
                coded.add(17, left - 3);
                left = 0;
            }
        } else {
            coded.add(value, 0);
            --left;
            while (left >= 3) {
                const std::size_t n = std::min<std::size_t>(left, 6);
                coded.add(16, n - 3);
                left -= n;
            }
        }
        for (; left > 0; --left)
            coded.add(value, 0);
        i += same;
    }
    return coded;
}

// Writes the tokens as one block, with the fixed codes or codes made for them, whichever is shorter.
void writeBlock(BitWriter& writer, const Tokens& tokens, std::span<const int> distance, bool last) {
    // 288 symbols: the fixed code has two that never occur, and its canonical codes count them.
    std::array<std::uint8_t, 288> symbolLength{};
    std::array<std::uint8_t, 30> distanceLength{};
    huffmanLengths(tokens.symbolCount, 15, {symbolLength.data(), tokens.symbolCount.size()});
    huffmanLengths(tokens.distanceCount, 15, distanceLength);

    // The sizes of both ways, leaving out the extra bits, which are the same in both.
    std::uint64_t fixedBits = 3, dynamicBits = 3 + 5 + 5 + 4;
    for (std::size_t s = 0; s < tokens.symbolCount.size(); ++s) {
        fixedBits += static_cast<std::uint64_t>(tokens.symbolCount[s]) * fixedLength(static_cast<int>(s));
        dynamicBits += static_cast<std::uint64_t>(tokens.symbolCount[s]) * symbolLength[s];
    }
    for (std::size_t s = 0; s < distanceLength.size(); ++s) {
        fixedBits += static_cast<std::uint64_t>(tokens.distanceCount[s]) * 5;
        dynamicBits += static_cast<std::uint64_t>(tokens.distanceCount[s]) * distanceLength[s];
    }
    std::size_t symbolsSent = 286;
    while (symbolsSent > 257 && symbolLength[symbolsSent - 1] == 0)
        --symbolsSent;
    std::size_t distancesSent = 30;
    while (distancesSent > 1 && distanceLength[distancesSent - 1] == 0)
        --distancesSent;
    std::array<std::uint8_t, 286 + 30> allLengths{};
    std::copy_n(symbolLength.begin(), symbolsSent, allLengths.begin());
    std::copy_n(distanceLength.begin(), distancesSent,
                allLengths.begin() + static_cast<std::ptrdiff_t>(symbolsSent));
    const LengthRuns runs = runLengthCode({allLengths.data(), symbolsSent + distancesSent});
    std::array<std::uint8_t, 19> runLength{};
    huffmanLengths(runs.count, 7, runLength);
    std::size_t runLengthsSent = 19;
    while (runLengthsSent > 4 &&
           runLength[static_cast<std::size_t>(CODE_LENGTH_ORDER[runLengthsSent - 1])] == 0)
        --runLengthsSent;
    dynamicBits += 3 * runLengthsSent;
    for (const LengthRuns::Run& run : runs.runs)
        dynamicBits += runLength[run.symbol] + static_cast<std::uint64_t>(CODE_LENGTH_EXTRA[run.symbol]);

    if (dynamicBits < fixedBits) {
        writer.put({last ? 0b101u : 0b100u, 3}); // BFINAL, then BTYPE 10: codes of its own
        writer.put({static_cast<std::uint32_t>(symbolsSent - 257), 5});
        writer.put({static_cast<std::uint32_t>(distancesSent - 1), 5});
        writer.put({static_cast<std::uint32_t>(runLengthsSent - 4), 4});
        for (std::size_t k = 0; k < runLengthsSent; ++k)
            writer.put({runLength[static_cast<std::size_t>(CODE_LENGTH_ORDER[k])], 3});
        std::array<std::uint16_t, 19> runCode{};
        canonicalCodes(runLength, runCode);
        for (const LengthRuns::Run& run : runs.runs) {
            writer.put({runCode[run.symbol], runLength[run.symbol]});
            if (CODE_LENGTH_EXTRA[run.symbol] > 0)
                writer.put({run.extra, CODE_LENGTH_EXTRA[run.symbol]});
        }
    } else {
        writer.put({last ? 0b011u : 0b010u, 3}); // BFINAL, then BTYPE 01: the fixed codes
        for (std::size_t s = 0; s < symbolLength.size(); ++s)
            symbolLength[s] = static_cast<std::uint8_t>(fixedLength(static_cast<int>(s)));
        distanceLength.fill(5);
    }
    std::array<std::uint16_t, 288> symbolCode{};
    std::array<std::uint16_t, 30> distanceCode{};
    canonicalCodes(symbolLength, symbolCode);
    canonicalCodes(distanceLength, distanceCode);

    // Each candidate distance's code and extra bits, joined; the last slot for runs between islands.
    std::array<Code, MAX_DISTANCES + 1> distanceOut{};
    for (std::size_t k = 0; k < distance.size(); ++k) {
        const LengthCode d = distanceCodeOf(distance[k]);
        distanceOut[k] = {distanceCode[d.symbol] |
                              (static_cast<std::uint32_t>(d.extraBits) << distanceLength[d.symbol]),
                          distanceLength[d.symbol] + d.extraLength};
    }
    distanceOut[RUN_SLOT] = {distanceCode[0], distanceLength[0]};
    for (const Tokens::Token& token : tokens.list) {
        if (!token.isMatch) {
            writer.put({symbolCode[token.value], symbolLength[token.value]});
            continue;
        }
        const LengthCode length = LENGTH_CODES[token.value];
        writer.put({symbolCode[length.symbol] |
                        (static_cast<std::uint32_t>(length.extraBits) << symbolLength[length.symbol]),
                    symbolLength[length.symbol] + length.extraLength});
        writer.put(distanceOut[token.candidate]);
    }
    writer.put({symbolCode[END_OF_BLOCK], symbolLength[END_OF_BLOCK]});
}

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

} // namespace nightdust::app
