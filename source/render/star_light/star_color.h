#pragma once

#include "render/grading/hue_shift.h"
#include "render/render_layer.h"

#include <host/nodes/gradient.h>

namespace nightdust {

// A star's colour at `position` of its layer's colour gradient, with the layer's hue shift applied.
// At and beyond the gradient's ends the colours were worked out at render start.
inline Color starColor(const RenderLayer& layer, double position) {
    const LayerPlan& plan = layer.plan;
    if (position <= plan.colorEnds.lowEnd)
        return plan.lowEndColor;
    if (position >= plan.colorEnds.highEnd)
        return plan.highEndColor;
    return shiftHueBy(host::calcGradientPixel(layer.owned.gradientData, position), layer.settings.hueShift);
}

} // namespace nightdust
