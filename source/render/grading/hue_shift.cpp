#include "render/grading/hue_shift.h"

#include <host/maths/color_conversion.h>

namespace nightdust {

Color shiftHueBy(Color color, double shift) {
    if (shift <= 0.0)
        return color;
    Color hsv = host::rgbToHsv(color);
    hsv.r = hsv.r + shift;
    // One turn back at most: the shift lies within one turn, and a hue of exactly 1 reads as 0.
    if (hsv.r > 1.0)
        hsv.r = hsv.r - 1.0;
    return host::hsvToRgb(hsv);
}

Color shiftHue(const RenderSnapshot& snapshot, Color color, Int32 layer) {
    return shiftHueBy(color, snapshot.settings[layer].hueShift);
}

} // namespace nightdust
