#pragma once

#include <cstddef>
#include <cstdint>

namespace nightdust::encoding {

// The Adler-32 checksum of `count` bytes continued from `adler` (1 for a new stream).
std::uint32_t adler32(std::uint32_t adler, const unsigned char* bytes, std::size_t count);

// The Adler-32 of two byte ranges joined, from the checksum of each and the second's length.
std::uint32_t adler32Combine(std::uint32_t first, std::uint32_t second, std::size_t secondLength);

inline constexpr std::uint32_t ADLER_MODULUS = 65521;
// The most bytes summed before b can overflow 32 bits (from sums below the modulus).
inline constexpr std::size_t ADLER_MAX_RUN = 5552;

// A running Adler-32, with runs of one byte added in closed form.
class Adler32 {
public:
    explicit Adler32(std::uint32_t start) : a_(start & 0xFFFFu), b_(start >> 16) {}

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

} // namespace nightdust::encoding
