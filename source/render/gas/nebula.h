#pragma once

#include "nightdust_ids.h"
#include "render/grading/hue_shift.h"
#include "render/render_layer.h"
#include "render/star_light/star_color.h"

#include <algorithm>

namespace nightdust {

// A nebula or dust layer's density at a sample: the grey value (the mean of the channels) of its mask
// (the caller passes white for a layer without one).
inline double cloudDensity(Color mask) {
    return ((mask.r + mask.g + mask.b) / 3.0);
}

// The colour a nebula layer adds where its mask is `mask`: the colour gradient at the density (or, with
// the mask's colour mode, the mask's own colour), hue-shifted, times the layer's brightness. A layer
// whose gradient failed adds black, as its stars would.
inline Color nebulaColor(const RenderLayer& layer, Color mask) {
    const double brightness = layer.settings.brightness;
    Color c;
    if (layer.settings.colorMode == COLOR_MODE_MASK)
        c = shiftHueBy(mask, layer.settings.hueShift);
    else if (layer.owned.gradientReady)
        c = starColor(layer, cloudDensity(mask));
    return Color{c.r * brightness, c.g * brightness, c.b * brightness};
}

// What a dust layer lets through where its mask is `mask`: 1 − opacity · density, never below 0, its
// brightness the opacity.
inline double dustTransmission(const RenderLayer& layer, Color mask) {
    return std::max(0.0, 1.0 - layer.settings.brightness * cloudDensity(mask));
}

} // namespace nightdust
