#include "star_profile.h"

#include "nightdust_ids.h"
#include "shading_math.h"

#include <algorithm>
#include <cmath>

namespace nightdust {

namespace {

constexpr double CORE_COEFFICIENT = 0.05;
constexpr double CORE_THRESHOLD = 2.0;
constexpr double STREAK_WIDTH_GAIN = 10000.0;
constexpr double STREAK_LENGTH_GAIN = 20.0;
constexpr double SINGLE_STREAK_HALF_WIDTH = 0.01;
// The double values of sin and cos of pi/4 (they differ in the last bit).
constexpr double SIN_QUARTER_PI = 0.7071067811865475;
constexpr double COS_QUARTER_PI = 0.7071067811865476;
constexpr double SUNSPOT_POINT_GAIN = 100.0;
constexpr double SUNSPOT_RIM_WIDTH = 0.01;

// One cross of streaks along the axes p = 0 and q = 0 of a frame: narrower as h grows, fading
// linearly with the distance d to 0 at d = 1 / (20 l).
double streakTerm(double p, double q, double h, double l, double d) {
    const double a = std::max(0.0, 1.0 - std::fabs(((p * q) * h) * STREAK_WIDTH_GAIN));
    return std::max(0.0, ((l * d) * STREAK_LENGTH_GAIN) * (0.0 - a) + a);
}

double addFlare(double intensity, double term, Int32 showFlares, double flareWeight) {
    if (showFlares == FLARES_ALWAYS)
        return intensity + term;
    if (showFlares == FLARES_SIZE_DEPENDENT)
        return intensity + term * flareWeight;
    return intensity;
}

// The sunspot factor for a noise value n: 0 inside a spot, n on its rim, 1 elsewhere.
double sunspotFactor(double n, double extent) {
    // With extent 0.5, noise 0.48 gives 0, 0.495 gives 0.495 and 0.5 gives 1, so the factor jumps
    // at both edges of the rim.
    if (n <= extent - SUNSPOT_RIM_WIDTH)
        return 0.0;
    if (n >= extent)
        return 1.0;
    return n;
}

} // namespace

double calcStarProfile(const RenderSnapshot& snapshot, Vector3 offset, double flareWeight, Int32 layer,
                       bool& inCore) {
    const LayerRecord& L = snapshot.layers[layer];
    const double x = offset.x;
    const double y = offset.y;
    const double z = offset.z;

    const double d = std::sqrt((y * y + x * x) + z * z);
    const double g = CORE_COEFFICIENT / d;

    double intensity;
    if (g < CORE_THRESHOLD) {
        inCore = false;
        const double halo = g * L.glow;
        intensity = halo * halo;
    } else {
        inCore = true;
        intensity = g;
    }

    const double h = L.flareWidthComplement;
    const double l = L.flareLengthComplement;
    if (h < 1.0 && l < 1.0 && L.showFlares != FLARES_NEVER) {
        const double c = L.flareRotationCos;
        const double s = L.flareRotationSin;
        const double p = x * c + y * s;
        const double q = -x * s + y * c;

        double u = 0.0;
        if (L.flareType != FLARE_SINGLE || std::fabs(p) < SINGLE_STREAK_HALF_WIDTH)
            u = streakTerm(p, q, h, l, d);
        intensity = addFlare(intensity, u, L.showFlares, flareWeight);

        if (L.flareType == FLARE_TWO_CROSSES) {
            const double p2 = p * COS_QUARTER_PI + q * SIN_QUARTER_PI;
            const double q2 = -p * SIN_QUARTER_PI + q * COS_QUARTER_PI;
            intensity = addFlare(intensity, streakTerm(p2, q2, h, l, d), L.showFlares, flareWeight);
        }
    }

    // Sunspots darken only the inside of a single star's core, not its edge.
    if (g > CORE_THRESHOLD && L.mode == MODE_SINGLE_STAR && L.noise) {
        const double k = (1.0 / L.sunspotsScale) * SUNSPOT_POINT_GAIN;
        const Vector3 point{(x + L.noiseOffset.x) * k, (y + L.noiseOffset.y) * k, (z + L.noiseOffset.z) * k};
        const double n = L.noise->sample(host::NOISE_TYPE_32, true, point, 0.0, 8.0, true, 0.25, 0.25, 0);
        intensity = zeroWinsProduct(intensity, sunspotFactor(n, L.sunspotsExtent));
    }
    return intensity;
}

} // namespace nightdust
