#pragma once

#include "render_snapshot.h"

namespace nightdust {

// The finished colour of one sample: background, star-field layers (masked), single stars, grading.
// Reads only the snapshot; called from all render threads at once. The sample's coordinates are
// changed while a mask is sampled and put back before the call returns.
Color evaluateSample(const RenderSnapshot& snapshot, host::SampleRecord& sample);

} // namespace nightdust
