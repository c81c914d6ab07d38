#pragma once

#include "render/render_layer.h"
#include "render/star_light/shading_math.h"

namespace nightdust {

// One star's share of a pass, flat or on the sphere: its colour times its weight (intensity times size
// value), added to the sum. A star of weight exactly 0 adds exactly 0 when its colour cannot be NaN;
// its colour (`colorOf()`, which may have to look it up in the gradient) is not asked for then.
template <typename ColorOf>
inline void addStar(const RenderLayer& L, double intensity, double size, ColorOf&& colorOf, Color& sum) {
    const double weight = zeroWinsProduct(intensity, size);
    if (weight == 0.0 && L.plan.zeroWeightAddsNothing)
        return;
    const Color color = colorOf();
    sum.r = sum.r + zeroWinsProduct(color.r, weight);
    sum.g = sum.g + zeroWinsProduct(color.g, weight);
    sum.b = sum.b + zeroWinsProduct(color.b, weight);
}

} // namespace nightdust
