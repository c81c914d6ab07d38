#pragma once

#include "render/layers/layer_settings.h"
#include "render/star_light/shading_math.h"

#include <host/core/types.h>

namespace nightdust {

// The number of density passes of a star-field layer: floor(density) + 1, both held in 32-bit signed
// integers. 0 (no pass) when the density is negative, not finite, or its floor or floor + 1 does not
// fit in 32 bits.
Int32 starFieldPassCount(double density);

// Calls visit(t, zoom, offset, lastPass) for every density pass of a star-field layer, in order. The
// pass parameter t grows by repeated addition of 1 / count; each pass has its own zoom and offset of
// the layer's cell space, and only the last one is thinned.
// The same, stopping as soon as `visit` answers false.
template <typename Visit> void forEachStarFieldPassWhile(const LayerSettings& layer, Visit&& visit) {
    const Int32 count = starFieldPassCount(layer.density);
    if (count <= 0)
        return;
    const double base = (1.0 / layer.scale) * 20.0;
    const double step = 1.0 / count;
    double t = 0.0;
    for (Int32 k = 0; k < count; ++k) {
        const double f = layer.noSizeVariation ? 0.5 : frac(t * 12.85);
        const double zoom = (0.5 - base) * f + base;
        const double offset = t * 453.2;
        if (!visit(t, zoom, offset, k == count - 1))
            return;
        t = t + step;
    }
}

template <typename Visit> void forEachStarFieldPass(const LayerSettings& layer, Visit&& visit) {
    forEachStarFieldPassWhile(layer, [&](double t, double zoom, double offset, bool lastPass) {
        visit(t, zoom, offset, lastPass);
        return true;
    });
}

} // namespace nightdust
