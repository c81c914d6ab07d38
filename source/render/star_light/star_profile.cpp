/*
 * Shades one star at an offset from its centre: calcStarProfile passes the offset on to
 * starIntensity, which calls withSunspots back for the inside of a single star's core.
 */
#include "render/star_light/star_profile.h"

#include "render/star_light/shading_math.h"
#include "render/star_light/star_intensity.h"

namespace nightdust {

namespace {

constexpr double SUNSPOT_POINT_GAIN = 100.0;
constexpr double SUNSPOT_RIM_WIDTH = 0.01;

// The sunspot factor for a noise value n: 0 inside a spot, n on its rim, 1 elsewhere.
double sunspotFactor(double n, double extent) {
    if (n <= extent - SUNSPOT_RIM_WIDTH)
        return 0.0;
    if (n >= extent)
        return 1.0;
    return n;
}

} // namespace

double profile::withSunspots(const RenderLayer& L, double x, double y, double z, double intensity) {
    // A scale of 100 gives k = 1 and 200 gives 0.5, so a larger scale stretches the spots. The
    // noise offset is added before scaling, so it counts in the star's own units.
    const double k = (1.0 / L.settings.sunspotsScale) * SUNSPOT_POINT_GAIN;
    const Vector3 point{(x + L.settings.noiseOffset.x) * k, (y + L.settings.noiseOffset.y) * k,
                        (z + L.settings.noiseOffset.z) * k};
    const double n = L.owned.noise->sample(host::NOISE_TYPE_32, true, point, 0.0, 8.0, true, 0.25, 0.25, 0);
    // At the exact centre the intensity is infinite, and a plain product with a factor of 0 would
    // be NaN.
    return zeroWinsProduct(intensity, sunspotFactor(n, L.settings.sunspotsExtent));
}

double calcStarProfile(const RenderSnapshot& snapshot, Vector3 offset, double flareWeight, Int32 layer,
                       bool& inCore) {
    const RenderLayer L = snapshot.layer(layer);
    return starIntensity(L, offset.x, offset.y, offset.z, flareWeight, L.plan.flaresAdd, inCore);
}

} // namespace nightdust
