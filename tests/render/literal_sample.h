#pragma once

#include "render/render_snapshot.h"

#include <host/render_records.h>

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

} // namespace nightdust::literal
