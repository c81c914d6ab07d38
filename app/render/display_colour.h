#pragma once

namespace nightdust::app {

// The shader's values are display values: what an artist judges on screen, as an 8-bit PNG shows them.
// A float file holds light, the value a renderer should use, so up to 1 it gets the linear value the
// sRGB decoding curve gives:
//   c <= 0.04045: c / 12.92,   otherwise ((c + 0.055) / 1.055)^2.4.
// Above 1 the value is the light itself, continuous at 1: twice the brightness is twice the light (a
// single star of brightness 20 is a light of 20, as an artist setting a sun's intensity expects). Below
// 0 the curve is mirrored (-c gives the negative of c's value), and NaN stays NaN: nothing is clipped.
double linearFromDisplay(double c);

// The way back, the sRGB encoding curve: l <= 0.04045 / 12.92: 12.92 l, otherwise 1.055 l^(1 / 2.4) - 0.055;
// above 1 the light itself, below 0 mirrored, NaN stays. It undoes linearFromDisplay to a few units in
// the last place, not always to the bit.
double displayFromLinear(double l);

} // namespace nightdust::app
