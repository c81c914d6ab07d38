#include "single_star.h"

#include "render/shading_math.h"
#include "render/star_intensity.h"

#include <algorithm>

namespace nightdust {

namespace {

// The colour channel, dimmed by the intensity but never brighter than the channel itself.
double channel(double c, double intensity, double brightness) {
    return std::min(c, zeroWinsProduct(c, intensity)) * brightness;
}

} // namespace

Color calcSingleStar(const RenderSnapshot& snapshot, Vector3 point, Int32 layer, bool& inCore) {
    const RenderLayer L = snapshot.layer(layer);
    const LayerPlan& plan = L.plan;
    // A star of size 0 (or one so small, or NaN, that its scale is not finite) has no offsets to
    // measure: it draws nothing and has no core.
    if (!plan.singleStarDrawn) {
        inCore = false;
        return Color{};
    }
    const double k = plan.singleStarScale;
    const double ox = k * (point.x - plan.singleStarCentreX);
    const double oy = k * (-point.y - L.settings.starY);
    const double oz = k * point.z;
    const double intensity =
        starIntensity(L, ox, oy, oz, plan.singleStarFlareWeight, plan.singleStarFlaresAdd, inCore);
    const Color c = plan.singleStarColor;
    return Color{channel(c.r, intensity, L.settings.brightness),
                 channel(c.g, intensity, L.settings.brightness),
                 channel(c.b, intensity, L.settings.brightness)};
}

} // namespace nightdust
