#pragma once

#include "render/layers/layer_plan.h"
#include "render/layers/layer_resources.h"
#include "render/layers/layer_settings.h"

namespace nightdust {

// One star layer as the sample path reads it: what was read, what was planned from it and what the
// render prepared for it, each left as it is while samples are taken.
struct RenderLayer {
    const LayerSettings& settings;
    const LayerPlan& plan;
    const LayerResources& owned;
};

} // namespace nightdust
