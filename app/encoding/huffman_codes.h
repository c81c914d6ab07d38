#pragma once

#include <cstdint>
#include <span>

namespace nightdust::encoding {

// Code lengths of a Huffman code for the given symbol frequencies, none longer than `maxLength`
// (which must allow every symbol a code). Symbols of frequency 0 get length 0; when fewer than two
// symbols occur, the first unused ones are given codes too, so that the code is always complete.
// Ties are broken by symbol number: the same frequencies always give the same lengths.
void huffmanLengths(std::span<const std::uint32_t> frequencies, int maxLength,
                    std::span<std::uint8_t> lengths);

// The canonical codes of these lengths, bit-reversed to go out lowest bit first as deflate sends them.
void canonicalCodes(std::span<const std::uint8_t> lengths, std::span<std::uint16_t> codes);

} // namespace nightdust::encoding
