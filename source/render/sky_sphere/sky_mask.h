#pragma once

#include "render/render_snapshot.h"
#include "render/sky_sphere/sphere_pass.h"

namespace nightdust {

// The unit direction a point of the sky sphere looks at, in the frame of the exports: +Y the zenith,
// u = 0 along -Z, u = 0.25 along +X, u = 0.5 along +Z.
Vector3 skyDirection(const sphere::Direction& direction);

// The colour of a layer's mask shader for a sample on the sky sphere. The mask sees the sample's
// texture point (u, v, 0) as always and, as its volume position, the unit direction that point looks
// at, so that a shader of three dimensions (the host's noise, bands and gradients in sky space)
// draws on the sphere, seamless at u = 0/1 and over the poles. The layer's mask rotation turns the
// mask's sky about the vertical axis, towards growing u (the texture point's u alike). Both are put
// back afterwards.
Color sampleSkyMask(const RenderLayer& layer, host::SampleRecord& sample, SphereSample& place);

// sampleSkyMask at each of `count` samples without a volume, at texture points `points` and sphere
// places `places`, in blocks: a mask that can work out neighbouring samples together does.
void sampleSkyMasks(const RenderLayer& layer, const Vector3* points, SphereSample* places, int count,
                    Color* out);

} // namespace nightdust
