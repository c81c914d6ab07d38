/*
 * Computes Adler-32 over a buffer, and joins the checksums of two adjacent ranges without reading
 * their bytes again.
 */
#include "adler32.h"

namespace nightdust::encoding {

std::uint32_t adler32(std::uint32_t adler, const unsigned char* bytes, std::size_t count) {
    Adler32 sum(adler);
    for (std::size_t i = 0; i < count; ++i)
        sum.add(bytes[i]);
    return sum.value();
}

std::uint32_t adler32Combine(std::uint32_t first, std::uint32_t second, std::size_t secondLength) {
    // a = a1 + a2 - 1, b = b1 + b2 + n2 * (a1 - 1), all modulo 65521.
    const std::uint64_t n = secondLength % ADLER_MODULUS;
    const std::uint64_t a1 = first & 0xFFFFu, b1 = first >> 16;
    const std::uint64_t a2 = second & 0xFFFFu, b2 = second >> 16;
    // Adding the modulus before subtracting 1 keeps the unsigned sum from wrapping when both
    // halves are 0.
    const std::uint64_t a = (a1 + a2 + ADLER_MODULUS - 1) % ADLER_MODULUS;
    // For "a" (98, 98) joined with "b" (99, 99), n is 1: a is 196 and b is 98 + 99 + 97 = 294.
    const std::uint64_t b = (b1 + b2 + n * (a1 + ADLER_MODULUS - 1)) % ADLER_MODULUS;
    return static_cast<std::uint32_t>((b << 16) | a);
}

} // namespace nightdust::encoding
