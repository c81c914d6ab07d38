#pragma once

#include "nightdust_ids.h"
#include "render/render_layer.h"
#include "render/star_light/star_profile_constants.h"

#include <algorithm>
#include <cmath>

namespace nightdust {

namespace profile {

// One cross of streaks along the axes p = 0 and q = 0 of a frame: narrower as h grows, fading with
// fade = (l d) 20, linearly in the distance d, to 0 at fade = 1.
inline double streakTerm(double p, double q, double h, double fade) {
    const double a = std::max(0.0, 1.0 - std::fabs(((p * q) * h) * STREAK_WIDTH_GAIN));
    return std::max(0.0, fade * (0.0 - a) + a);
}

inline double addFlare(double intensity, double term, Int32 showFlares, double flareWeight) {
    if (showFlares == FLARES_ALWAYS)
        return intensity + term;
    if (showFlares == FLARES_SIZE_DEPENDENT)
        return intensity + term * flareWeight;
    return intensity;
}

// The intensity darkened by the sunspots at offset (x, y, z) inside a single star's core.
double withSunspots(const RenderLayer& layer, double x, double y, double z, double intensity);
} // namespace profile

// The star's unit-space distance d of an offset (x, y, z) and its core ratio g = 0.05 / d.
inline double starDistance(double x, double y, double z) {
    return std::sqrt((y * y + x * x) + z * z);
}
inline double coreRatio(double d) {
    return profile::CORE_COEFFICIENT / d;
}

// The brightness of one star of `layer` at offset (x, y, z) from its centre, in the star's unit space,
// given its distance d and core ratio g: core disc, glow halo, flares (only when `flaresAdd`, which the
// caller may clear when the flares provably add nothing) and sunspots. `inCore` is set on every call.
inline double starIntensityAt(const RenderLayer& layer, double x, double y, double z, double d, double g,
                              double flareWeight, bool flaresAdd, bool& inCore) {
    using namespace profile;
    double intensity;
    if (g < CORE_THRESHOLD) {
        inCore = false;
        const double halo = g * layer.settings.glow;
        intensity = halo * halo;
    } else {
        inCore = true;
        intensity = g;
    }

    // Adding a streak term of +0 leaves the intensity as it is (it is never -0), so leaving out flares
    // that add nothing changes no bit.
    if (flaresAdd) {
        const double h = layer.settings.flareWidthComplement;
        const double fade = (layer.settings.flareLengthComplement * d) * STREAK_LENGTH_GAIN;
        double u = 0.0;
        double w = 0.0;
        // From fade 1 on, both streak terms are exactly +0: fade (0 - a) + a <= 0 for every a in [0, 1].
        if (!(fade >= 1.0)) {
            const double c = layer.plan.flareRotationCos;
            const double s = layer.plan.flareRotationSin;
            const double p = x * c + y * s;
            const double q = -x * s + y * c;
            if (layer.settings.flareType != FLARE_SINGLE || std::fabs(p) < SINGLE_STREAK_HALF_WIDTH)
                u = streakTerm(p, q, h, fade);
            if (layer.settings.flareType == FLARE_TWO_CROSSES) {
                const double p2 = p * COS_QUARTER_PI + q * SIN_QUARTER_PI;
                const double q2 = -p * SIN_QUARTER_PI + q * COS_QUARTER_PI;
                w = streakTerm(p2, q2, h, fade);
            }
        }
        intensity = addFlare(intensity, u, layer.settings.showFlares, flareWeight);
        if (layer.settings.flareType == FLARE_TWO_CROSSES)
            intensity = addFlare(intensity, w, layer.settings.showFlares, flareWeight);
    }

    // Sunspots darken only the inside of a single star's core, not its edge.
    if (g > CORE_THRESHOLD && layer.settings.mode == MODE_SINGLE_STAR && layer.owned.noise)
        intensity = withSunspots(layer, x, y, z, intensity);
    return intensity;
}

// The same from the offset alone.
inline double starIntensity(const RenderLayer& layer, double x, double y, double z, double flareWeight,
                            bool flaresAdd, bool& inCore) {
    const double d = starDistance(x, y, z);
    return starIntensityAt(layer, x, y, z, d, coreRatio(d), flareWeight, flaresAdd, inCore);
}

} // namespace nightdust
