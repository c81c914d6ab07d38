#pragma once

#include "nightdust_ids.h"
#include "render/grading.h"
#include "render/mask.h"
#include "render/render_snapshot.h"
#include "render/sample_parts.h"
#include "render/sky_sphere/sky_mask.h"
#include "render/sky_sphere/sphere_pass.h"

namespace nightdust {

// The finished colour of one sample with Sky Sphere on: as a flat sample (background along v, star
// fields masked, single stars over them, grading), but with the stars of the sky sphere and the masks in
// sky space. The caller has checked that the background is ready.
inline Color evaluateSphereSample(const RenderSnapshot& snapshot, host::SampleRecord& sample) {
    const double w = sample.p.z;
    SphereSample place(sphere::spherePoint(sample.p.x, sample.p.y));
    return sampling::composeSample(
        snapshot, sample, [&](Int32 i) { return sphereStarFieldLayerSum(snapshot, i, place); },
        [&](Int32 i) { return sampleSkyMask(snapshot.layer(i), sample, place); },
        [&](Int32 i, bool& inCore) { return calcSphereSingleStar(snapshot, place, w, i, inCore); });
}

} // namespace nightdust
