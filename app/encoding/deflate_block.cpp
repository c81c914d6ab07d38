/*
 * Turns the tokens of one piece into the bits of one deflate block. The symbol counts gathered
 * with the tokens give Huffman code lengths, from which the exact cost of a dynamic block, header
 * included, is worked out before anything is written. The cheaper kind's header goes out first,
 * and both kinds then share one path that builds codes from the length tables and writes the
 * tokens. The bit writer carries its unfinished bits across calls, so the order of the writes is
 * the format itself.
 */
#include "deflate_codes.h"

#include "huffman_codes.h"

#include <algorithm>

namespace nightdust::encoding::deflate {

namespace {

// The order in which a dynamic block gives the code lengths of the code-length alphabet.
constexpr std::array<int, 19> CODE_LENGTH_ORDER = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                   11, 4,  12, 3, 13, 2, 14, 1, 15};
// Indexed by the symbol itself, not by its place in CODE_LENGTH_ORDER.
constexpr std::array<int, 19> CODE_LENGTH_EXTRA = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

// A dynamic block's code lengths, run-length coded: code-length symbols with their extra bits.
struct LengthRuns {
    struct Run {
        std::uint8_t symbol;
        // The repeat count less the smallest its symbol can express; 0 for a plain length.
        std::uint8_t extra;
    };
    std::vector<Run> runs;
    std::array<std::uint32_t, 19> count{};

    void add(std::uint8_t symbol, std::size_t extra) {
        runs.push_back({symbol, static_cast<std::uint8_t>(extra)});
        ++count[symbol];
    }
};

// Greedy, longest repeat first. 140 zeros become symbol 18 with extra 127 (138 zeros) and two
// plain zeros; eight 5s become a plain 5, symbol 16 with extra 3 (six more) and another plain 5.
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
            // At most 10 zeros are left here, so the extra value stays within 0 to 7, the three
            // bits symbol 17 has.
            if (left >= 3) {
                coded.add(17, left - 3);
                left = 0;
            }
        } else {
            // Symbol 16 repeats the length before it, so the value itself has to go out once
            // first.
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

} // namespace

void writeBlock(BitWriter& writer, const Tokens& tokens, std::span<const int> distance, bool last) {
    // 288 symbols: the fixed code has two that never occur, and its canonical codes count them.
    std::array<std::uint8_t, 288> symbolLength{};
    std::array<std::uint8_t, 30> distanceLength{};
    // Only the first 286 entries are filled; the last two stay 0 and so take no part in a dynamic
    // block's codes.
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
    // Trailing unused symbols are dropped, but never below 257: the header stores the count less
    // 257, and the end of block symbol, 256, must be covered.
    while (symbolsSent > 257 && symbolLength[symbolsSent - 1] == 0)
        --symbolsSent;
    std::size_t distancesSent = 30;
    while (distancesSent > 1 && distanceLength[distancesSent - 1] == 0)
        --distancesSent;
    std::array<std::uint8_t, 286 + 30> allLengths{};
    std::copy_n(symbolLength.begin(), symbolsSent, allLengths.begin());
    std::copy_n(distanceLength.begin(), distancesSent,
                allLengths.begin() + static_cast<std::ptrdiff_t>(symbolsSent));
    // Both tables are coded as one sequence, so a run may cross from the literal/length part into
    // the distances.
    const LengthRuns runs = runLengthCode({allLengths.data(), symbolsSent + distancesSent});
    std::array<std::uint8_t, 19> runLength{};
    // Limited to 7 because each of these lengths is sent in three bits.
    huffmanLengths(runs.count, 7, runLength);
    std::size_t runLengthsSent = 19;
    // Trimmed in sending order: with 14, 1 and 15 unused and 2 in use, 16 lengths go out and the
    // header field holds 12.
    while (runLengthsSent > 4 &&
           runLength[static_cast<std::size_t>(CODE_LENGTH_ORDER[runLengthsSent - 1])] == 0)
        --runLengthsSent;
    dynamicBits += 3 * runLengthsSent;
    for (const LengthRuns::Run& run : runs.runs)
        dynamicBits += runLength[run.symbol] + static_cast<std::uint64_t>(CODE_LENGTH_EXTRA[run.symbol]);

    // On a tie the fixed codes win.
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
        // Overwriting the lengths lets the code below serve both kinds of block. It must reach all
        // 288 entries, or the canonical codes would come out different from the fixed ones.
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
    // Tokens name candidates by index, so these must be the distances the tokens were found with,
    // in the same order. With fixed codes, distance 6 is symbol 4 with one extra bit set, joined
    // above the five code bits into six.
    for (std::size_t k = 0; k < distance.size(); ++k) {
        const LengthCode d = distanceCodeOf(distance[k]);
        distanceOut[k] = {distanceCode[d.symbol] |
                              (static_cast<std::uint32_t>(d.extraBits) << distanceLength[d.symbol]),
                          distanceLength[d.symbol] + d.extraLength};
    }
    // Distance 1 is symbol 0 without extra bits, so its bare code is enough.
    distanceOut[RUN_SLOT] = {distanceCode[0], distanceLength[0]};
    for (const Tokens::Token& token : tokens.list) {
        if (!token.isMatch) {
            writer.put({symbolCode[token.value], symbolLength[token.value]});
            continue;
        }
        // With fixed codes, length 20 is symbol 269, seven bits, then extra value 1 in two bits:
        // nine in one put.
        const LengthCode length = LENGTH_CODES[token.value];
        writer.put({symbolCode[length.symbol] |
                        (static_cast<std::uint32_t>(length.extraBits) << symbolLength[length.symbol]),
                    symbolLength[length.symbol] + length.extraLength});
        writer.put(distanceOut[token.candidate]);
    }
    writer.put({symbolCode[END_OF_BLOCK], symbolLength[END_OF_BLOCK]});
}

} // namespace nightdust::encoding::deflate
