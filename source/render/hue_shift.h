#pragma once

#include "render_snapshot.h"

namespace nightdust {

// The colour with layer `layer`'s hue shift applied; unchanged, bit for bit, when the shift is 0 or
// below.
Color shiftHue(const RenderSnapshot& snapshot, Color color, Int32 layer);

} // namespace nightdust
