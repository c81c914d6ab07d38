#pragma once

#include "render/render_snapshot.h"
#include "render/support/unset_values.h"

#include <cstdint>

namespace nightdust {

// The masks of a group of neighbouring samples (a pixel's sub-samples, most often), layer by layer: a
// layer's mask is sampled for samples s onwards the first time one of them asks (every sample of a group
// asks for the same layers' masks), so that the mask shader gets them as one block. For the first
// MAX_LAYERS layers; the caller samples the others one by one.
class GroupMasks {
public:
    static constexpr Int32 MAX_LAYERS = 32;
    static constexpr int MAX_SAMPLES = 4;

    // Layer `layer`'s mask at sample s, from sampleFrom(s, out) (the masks of samples s onwards into
    // out[0 ..]) the first time the layer is asked.
    template <class Sample> Color of(Int32 layer, int s, Sample sampleFrom) {
        if (!(done_ >> layer & 1u)) {
            sampleFrom(s, masks_.at[layer] + s);
            done_ |= 1u << layer;
        }
        return masks_.at[layer][s];
    }

private:
    std::uint32_t done_ = 0;
    // Written before they are read (done_ says which).
    Unfilled<Color[MAX_SAMPLES], MAX_LAYERS> masks_;
};

} // namespace nightdust
