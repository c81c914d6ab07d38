#pragma once

#include "render/render_snapshot.h"

namespace nightdust {

// The final grading of a sample's colour: contrast and brightness, saturation through HSV, gamma.
Color gradeColor(const RenderSnapshot& snapshot, Color color);

// The most colours gradeColors takes at once.
inline constexpr int GRADE_GROUP = lanes::GAMMA_GROUP_CHANNELS / 3;

// The same for `count` colours at once (at most GRADE_GROUP), in place, with the same bits each.
void gradeColors(const RenderSnapshot& snapshot, Color* colors, int count);

} // namespace nightdust
