#pragma once

// The grading's saturation step written once over the vector types of the including file: V (doubles)
// and its Mask, with (found by argument-dependent lookup) load, store, select, abs, floor, any, bitsOf,
// the comparisons and masks combined by & and |. Each lane takes the host's RGB-to-HSV and HSV-to-RGB
// conversions operation for operation, their branches as selections; lanes with a channel the
// conversions treat apart (infinite or NaN) are left to them.

#include "render/simd/saturation_lanes.h"

#include <limits>

namespace nightdust::lanes::hsv {

// std::max(a, b) is a < b ? b : a, std::min(a, b) is b < a ? b : a: which zero of two comes out counts.
template <class V> inline V stdMax(V a, V b) {
    return select(a < b, b, a);
}
template <class V> inline V stdMin(V a, V b) {
    return select(b < a, b, a);
}

// One vector of colours, in place; a bit for each lane done.
template <class V>
[[gnu::always_inline]] inline unsigned saturationVector(double* red, double* green, double* blue,
                                                        double factor) {
    const V r = load<V>(red);
    const V g = load<V>(green);
    const V b = load<V>(blue);
    const V largest(std::numeric_limits<double>::max());
    const V maxValue = stdMax(stdMax(r, g), b);
    const V minValue = stdMin(stdMin(r, g), b);
    const V spread = maxValue - minValue;
    const auto usable =
        (abs(r) <= largest) & (abs(g) <= largest) & (abs(b) <= largest) & (abs(spread) <= largest);
    if (!any(usable))
        return 0;

    // RGB to HSV. A spread of 0 means a saturation of 0, which takes the grey branch.
    const V saturation = V(1.0) - minValue / maxValue;
    const auto redMax = r == maxValue;
    const auto greenMax = g == maxValue;
    const V quotient = select(redMax, g - b, select(greenMax, b - r, r - g)) / spread;
    const V turned = select(spread == V(0.0), V(0.0), quotient);
    V hue = select(redMax, turned, turned + select(greenMax, V(2.0), V(4.0)));
    hue = hue / V(6.0);
    hue = select(hue < V(0.0), hue + V(1.0), hue);
    const auto grey = saturation < V(0.001);
    hue = select(grey, V(0.0), hue);
    const V value = select(grey, minValue, maxValue);

    // The saturation scaled: std::min(1.0, std::max(0.0, s factor)).
    V s = select(grey, V(0.0), saturation) * V(factor);
    s = select(V(0.0) < s, s, V(0.0));
    s = select(s < V(1.0), s, V(1.0));

    // HSV to RGB. Every value here is finite, so the conversion's products are plain ones.
    const V x = V(6.0) * select(hue == V(1.0), V(0.0), hue);
    const V sector = floor(x);
    const V f = x - sector;
    const V p = value * (V(1.0) - s);
    const V q = value * (V(1.0) - f * s);
    const V t = value * (V(1.0) - (V(1.0) - f) * s);
    const auto s1 = sector == V(1.0), s2 = sector == V(2.0), s3 = sector == V(3.0), s4 = sector == V(4.0),
               s5 = sector == V(5.0);
    V outR = select(s1, q, select(s2 | s3, p, select(s4, t, value)));
    V outG = select(s1 | s2, value, select(s3, q, select(s4 | s5, p, t)));
    V outB = select(s1, p, select(s2, t, select(s3 | s4, value, select(s5, q, p))));
    const auto flat = s < V(0.001);
    outR = select(flat, value, outR);
    outG = select(flat, value, outG);
    outB = select(flat, value, outB);
    // A colour of no positive channel is (0, 0, 0) in HSV, and back.
    const auto dark = maxValue <= V(0.0);
    store(red, select(usable, select(dark, V(0.0), outR), r));
    store(green, select(usable, select(dark, V(0.0), outG), g));
    store(blue, select(usable, select(dark, V(0.0), outB), b));
    return bitsOf(usable);
}

// Up to SATURATION_GROUP colours, a vector at a time.
template <class V>
inline unsigned saturationGroup(double* red, double* green, double* blue, int count, double factor) {
    unsigned done = 0;
    for (int first = 0; first < count; first += V::WIDTH)
        done |= saturationVector<V>(red + first, green + first, blue + first, factor) << first;
    return done & ((1u << count) - 1u);
}

} // namespace nightdust::lanes::hsv
