#pragma once

#include "app/render/tone_map.h"

#include <host/core/types.h>

#include <bit>
#include <cstdint>
#include <string>

namespace nightdust::app {

// How a pixel's samples become one value. The shader's values are display values; light adds up, they
// do not: half a pixel on a star of 1 and half on black is half the light (0.735 on screen), not 0.5.
enum class SampleAveraging {
    Linear,  // each sample decoded to its light, the lights averaged
    Display, // the display values averaged as they are (what every render did before)
};

// What the rendered rows hold: display values (a PNG, and a float file with --raw) or their light.
enum class PixelValues { Display, Light };

struct PixelResolve {
    SampleAveraging averaging = SampleAveraging::Linear;
    PixelValues values = PixelValues::Display;
    ToneMap toneMap = ToneMap::None; // display values only: applied to the light before it is encoded
};

// One pixel's `count` samples, in the grid's order, as `how` says. The light is linearFromDisplay's;
// display values from light are displayFromLinear's. A pixel whose samples are all equal, bit for bit
// (one sample included), is that sample, or its light, without a round trip through the curves, unless
// tone mapped.
// Inline for the common pixel, a stretch of empty sky: equal samples, kept as they are.
host::Color resolveMixedPixel(const host::Color* samples, int count, const PixelResolve& how);
inline host::Color resolvePixel(const host::Color* samples, int count, const PixelResolve& how) {
    if (how.averaging == SampleAveraging::Linear && how.values == PixelValues::Display &&
        how.toneMap == ToneMap::None) {
        // Bit for bit: each sample against the one before, without a branch per sample.
        std::uint64_t differ = 0;
        for (int k = 1; k < count; ++k) {
            differ |=
                std::bit_cast<std::uint64_t>(samples[k].r) ^ std::bit_cast<std::uint64_t>(samples[k - 1].r);
            differ |=
                std::bit_cast<std::uint64_t>(samples[k].g) ^ std::bit_cast<std::uint64_t>(samples[k - 1].g);
            differ |=
                std::bit_cast<std::uint64_t>(samples[k].b) ^ std::bit_cast<std::uint64_t>(samples[k - 1].b);
        }
        if (differ == 0)
            return samples[0];
    }
    return resolveMixedPixel(samples, count, how);
}

// By the name `--average` takes (linear, display); UsageError naming the option otherwise.
SampleAveraging sampleAveragingNamed(const std::string& name);

} // namespace nightdust::app
