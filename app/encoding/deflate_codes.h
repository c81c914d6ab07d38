#pragma once

// The parts of deflate's format the piece encoder is built from: codes, the bit writer, the tokens of a
// piece and the block writer.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace nightdust::encoding::deflate {

static_assert(std::endian::native == std::endian::little, "the bit writer stores little-endian words");

constexpr std::size_t MIN_MATCH = 3;
constexpr std::size_t MAX_MATCH = 258;
constexpr std::size_t END_OF_BLOCK = 256;

// A code as the bit writer takes it: the bits in the order they go out, and their count.
struct Code {
    std::uint32_t bits = 0;
    int length = 0;
};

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

inline LengthCode distanceCodeOf(int distance) {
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

// Writes the tokens as one block, with the fixed codes or codes made for them, whichever is shorter;
// `distance` are the distances the tokens' candidates stand for.
void writeBlock(BitWriter& writer, const Tokens& tokens, std::span<const int> distance, bool last);

} // namespace nightdust::encoding::deflate
