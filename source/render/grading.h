#pragma once

#include "render/render_snapshot.h"

namespace nightdust {

// The final grading of a sample's colour: contrast and brightness, saturation through HSV, gamma.
Color gradeColor(const RenderSnapshot& snapshot, Color color);

// The same in two steps, for colours graded together: all but the gamma, then the gamma of `count`
// colours (at most four) in place.
Color gradeBeforeGamma(const RenderSnapshot& snapshot, Color color);
void applyGamma(const RenderSnapshot& snapshot, Color* colors, int count);

} // namespace nightdust
