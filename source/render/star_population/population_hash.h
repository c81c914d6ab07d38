#pragma once

// The random numbers of a star population: every draw a hash of the layer's seed, the cell, the item
// (a star or a cluster) and what is drawn, so a star's values depend on nothing else and come out the
// same on every machine and thread.

#include <cstdint>

namespace nightdust::stars {

// What a draw is for; each gets its own stream so changing one draw moves no other.
enum class Draw : std::uint64_t {
    StarCount = 1,
    PositionX,
    PositionY,
    Magnitude,
    SpectralClass,
    Temperature,
    MaskThreshold,
    ClusterCount,
    ClusterSize,
    ClusterAge,
    ClusterBrightest,
    Radius,
    Direction,
};

// SplitMix64's finaliser: every input bit moves about half the output bits.
inline std::uint64_t mixBits(std::uint64_t z) {
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

inline std::uint64_t populationHash(std::uint64_t seed, std::uint64_t cell, std::uint64_t item, Draw draw) {
    return mixBits(mixBits(mixBits(mixBits(seed) + cell) + item) + static_cast<std::uint64_t>(draw));
}

// A uniform number in [0, 1) from the hash's top 53 bits.
inline double uniformOf(std::uint64_t hash) {
    return static_cast<double>(hash >> 11) * 0x1.0p-53;
}

inline double uniformDraw(std::uint64_t seed, std::uint64_t cell, std::uint64_t item, Draw draw) {
    return uniformOf(populationHash(seed, cell, item, draw));
}

} // namespace nightdust::stars
