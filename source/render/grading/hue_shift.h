#pragma once

#include "render/render_snapshot.h"

namespace nightdust {

// The colour with its hue turned by `shift` turns; unchanged, bit for bit, when the shift is 0 or
// below. A NaN shift is not below 0: the colour goes through HSV.
Color shiftHueBy(Color color, double shift);

// The colour with layer `layer`'s hue shift applied; unchanged, bit for bit, when the shift is 0 or
// below.
Color shiftHue(const RenderSnapshot& snapshot, Color color, Int32 layer);

} // namespace nightdust
