#pragma once

// The stars of a star-field layer's passes around one sample, laid out lane by lane so that a vector
// unit works on several stars at once. Plain data only: the kernels that read it are built for
// instruction sets the module's other code may not use, and share nothing else with it.

namespace nightdust::lanes {

// Nine stars a pass, at most sixteen planned passes, and room to round up to a whole vector.
inline constexpr int MAX_STAR_LANES = 9 * 16;

// One lane a star. The kernel reads the offset, size, flare weight, colour, hash and threshold and
// leaves in red, green and blue what the star adds to its pass: +0 for a star that adds nothing.
struct StarLanes {
    alignas(64) double offsetX[MAX_STAR_LANES];
    alignas(64) double offsetY[MAX_STAR_LANES];
    alignas(64) double size[MAX_STAR_LANES];
    alignas(64) double flareWeight[MAX_STAR_LANES];
    alignas(64) double hash[MAX_STAR_LANES];
    alignas(64) double threshold[MAX_STAR_LANES];
    alignas(64) double red[MAX_STAR_LANES];
    alignas(64) double green[MAX_STAR_LANES];
    alignas(64) double blue[MAX_STAR_LANES];
};

// What every star of one layer shares.
struct StarLaneConstants {
    double glow = 0.0;
    bool flaresAdd = false;
    bool flareWeighted = false; // flares scaled by the star's flare weight (size-dependent flares)
    bool singleStreak = false;  // one streak, along the turned x axis
    bool twoCrosses = false;
    double flareWidthComplement = 0.0;
    double flareLengthComplement = 0.0;
    double flareRotationCos = 1.0;
    double flareRotationSin = 0.0;
    bool zeroWeightAddsNothing = false;
};

// A kernel works out the first `count` lanes (and may work on lanes up to the next multiple of eight,
// whose values it leaves undefined).
using StarLaneKernel = void (*)(StarLanes& lanes, const StarLaneConstants& layer, int count);

void starLanesAvx2(StarLanes& lanes, const StarLaneConstants& layer, int count);
void starLanesAvx512(StarLanes& lanes, const StarLaneConstants& layer, int count);

} // namespace nightdust::lanes
