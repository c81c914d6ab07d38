#include "render/single_stars/single_star.h"

#include "render/star_light/shading_math.h"
#include "render/star_light/star_intensity.h"

#include <algorithm>

namespace nightdust {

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
    return singleStarLight(L, intensity);
}

Color singleStarLight(const RenderLayer& L, double intensity) {
    const auto channel = [&](double c) {
        return std::min(c, zeroWinsProduct(c, intensity)) * L.settings.brightness;
    };
    const Color c = L.plan.singleStarColor;
    return Color{channel(c.r), channel(c.g), channel(c.b)};
}

} // namespace nightdust
