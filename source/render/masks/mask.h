#pragma once

#include "render/render_snapshot.h"

namespace nightdust {

// The colour of a layer's mask shader for this sample: the texture coordinate (and the volume
// position, when the sample has one) is turned by the layer's mask rotation about the texture origin
// for the lookup, and put back afterwards.
Color sampleMask(const RenderLayer& layer, host::SampleRecord& sample);

// sampleMask at each of `count` texture points of samples without a volume, in blocks: a mask that
// can work out neighbouring samples together does.
void sampleMasks(const RenderLayer& layer, const Vector3* points, int count, Color* out);

} // namespace nightdust
