/*
 * Turns a magnitude or an age into class weights by blending two fixed mixes, then turns weights
 * and two uniform numbers into a temperature.
 */
#include "render/star_population/temperature_mix.h"

#include <host/maths/portable_math.h>

#include <algorithm>

namespace nightdust::stars {

namespace {

ClassWeights blend(const ClassWeights& from, const ClassWeights& to, double t) {
    ClassWeights result{};
    for (int c = 0; c < SPECTRAL_CLASSES; ++c)
        result[c] = from[c] + t * (to[c] - from[c]);
    return result;
}

} // namespace

ClassWeights fieldMix(const TemperatureMix& mix, const BrightnessLaw& law, double magnitude) {
    const double span = law.faintMagnitude - law.brightMagnitude;
    // Equal limits would divide by zero, so such a star counts as brightest. By default magnitude
    // 2.5 gives 4 / 8 = 0.5, and the bias 0.8 makes the blend 0.4.
    const double brightness = span > 0.0 ? (law.faintMagnitude - magnitude) / span : 1.0;
    return blend(FAINT_FIELD_MIX, BRIGHT_FIELD_MIX, mix.brightHotBias * std::clamp(brightness, 0.0, 1.0));
}

ClassWeights clusterMix(double age) {
    return blend(YOUNG_CLUSTER_MIX, OLD_CLUSTER_MIX, std::clamp(age, 0.0, 1.0));
}

double temperatureOfDraw(const ClassWeights& weights, double classDraw, double withinDraw) {
    double total = 0.0;
    for (double weight : weights)
        total += weight;
    const double target = classDraw * total;
    int chosen = 0;
    double below = weights[0];
    // The bound keeps the index valid if rounding lifts the target to the full sum. With
    // FAINT_FIELD_MIX a draw of 0.5 targets 50, past 12 but below 52: class 1.
    while (chosen < SPECTRAL_CLASSES - 1 && target >= below) {
        ++chosen;
        below += weights[chosen];
    }
    const double low = CLASS_EDGES[chosen];
    const double high = CLASS_EDGES[chosen + 1];
    return low * host::math::pow(high / low, withinDraw);
}

} // namespace nightdust::stars
