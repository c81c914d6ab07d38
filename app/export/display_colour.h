#pragma once

namespace nightdust::app {

// The shader's values are display values: what an artist judges on screen, as an 8-bit PNG shows them.
// A float file holds light, so it gets the linear value the sRGB decoding curve gives:
//   c <= 0.04045: c / 12.92,   otherwise ((c + 0.055) / 1.055)^2.4.
// Above 1 the power curve goes on (a glow at 2 holds 4.95 times the light of white), below 0 the curve
// is mirrored (-c gives the negative of c's value), and NaN stays NaN: no value is clipped or lost.
double linearFromDisplay(double c);

} // namespace nightdust::app
