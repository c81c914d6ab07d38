#pragma once

#include "render/render_snapshot.h"

namespace nightdust {

// The final grading of a sample's colour: contrast and brightness, saturation through HSV, gamma.
Color gradeColor(const RenderSnapshot& snapshot, Color color);

// The same for `count` colours at once (at most four), in place, with the same bits each.
void gradeColors(const RenderSnapshot& snapshot, Color* colors, int count);

} // namespace nightdust
