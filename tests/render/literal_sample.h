#pragma once

#include "render/render_snapshot.h"

#include <host/nodes/render_records.h>

namespace nightdust::literal {

// The sample math written out step by step, the slow way: nothing skipped, nothing hoisted, every
// gradient prepared per star from a fresh render record, every sine and cosine taken per call, and only
// the snapshot's fields as render start reads them from the settings (none of the values it derives for
// speed). The renderer must give exactly the same bits; the tests and the benchmarks compare the two.
Color evaluateSample(const RenderSnapshot& snapshot, host::SampleRecord& sample);

Color calcStarField(const RenderSnapshot& snapshot, Vector3 point, Int32 layer, bool lastPass);
double calcStarProfile(const RenderSnapshot& snapshot, Vector3 offset, double flareWeight, Int32 layer,
                       bool& inCore);
Color calcSingleStar(const RenderSnapshot& snapshot, Vector3 point, Int32 layer, bool& inCore);
Color shiftHue(const RenderSnapshot& snapshot, Color color, Int32 layer);

// With Sky Sphere on: a star-field pass of zoom Z and offset o at a point on the sphere (longitude in
// turns, latitude in half turns), and a single star there (`w` the third texture coordinate).
Color calcSphereStarField(const RenderSnapshot& snapshot, double longitude, double latitude, double Z,
                          double o, Int32 layer, bool lastPass);
Color calcSphereSingleStar(const RenderSnapshot& snapshot, double longitude, double latitude, double w,
                           Int32 layer, bool& inCore);

} // namespace nightdust::literal
