#pragma once

#include <host/core/types.h>
#include <host/maths/noise.h>
#include <host/nodes/gradient.h>

namespace nightdust {

// What a render owns for one star layer, from render start to render end: the sunspot noise, the
// starts made on the layer's mask, and the colour gradient prepared for sampling.
struct LayerResources {
    host::Noise* noise = nullptr; // owned; null when the host made none
    host::Int32 maskStarts = 0;   // render starts made on the layer's mask and not yet ended
    // When the preparation failed, `gradientReady` is false and every pass of the layer that finds a
    // star turns black.
    host::GradientRenderData gradientData;
    bool gradientReady = false;
};

} // namespace nightdust
