#include "single_star.h"

#include "hue_shift.h"
#include "shading_math.h"
#include "star_profile.h"

#include <algorithm>
#include <cmath>

namespace nightdust {

namespace {

// The colour channel, dimmed by the intensity but never brighter than the channel itself.
double channel(double c, double intensity, double brightness) {
    return std::min(c, zeroWinsProduct(c, intensity)) * brightness;
}

} // namespace

Color calcSingleStar(const RenderSnapshot& snapshot, Vector3 point, Int32 layer, bool& inCore) {
    const LayerRecord& L = snapshot.layers[layer];
    const double flareWeight = smoothstep(0.8, 1.2, L.starSize);
    const double k = 1.0 / L.starSize;
    // A star of size 0 (or one so small, or NaN, that its scale is not finite) has no offsets to
    // measure: it draws nothing and has no core.
    if (!std::isfinite(k)) {
        inCore = false;
        return Color{};
    }
    const Vector3 offset{k * (point.x - L.starX * snapshot.aspect), k * (-point.y - L.starY), k * point.z};
    const double intensity = calcStarProfile(snapshot, offset, flareWeight, layer, inCore);
    const Color c = shiftHue(snapshot, L.color, layer);
    return Color{channel(c.r, intensity, L.brightness), channel(c.g, intensity, L.brightness),
                 channel(c.b, intensity, L.brightness)};
}

} // namespace nightdust
