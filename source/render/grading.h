#pragma once

#include "render/render_snapshot.h"

namespace nightdust {

// The final grading of a sample's colour: contrast and brightness, saturation through HSV, gamma.
Color gradeColor(const RenderSnapshot& snapshot, Color color);

} // namespace nightdust
