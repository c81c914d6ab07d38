/*
 * Applies a tone curve to one channel value and converts curves to and from their option names.
 */
#include "app/render/tone_map.h"

#include "app/system/app_errors.h"

#include <algorithm>

namespace nightdust::app {

double toneMapped(ToneMap curve, double light) {
    // Written as a negation so that NaN, which fails every ordered comparison, also returns here.
    if (!(light > 0.0))
        return light;
    switch (curve) {
    case ToneMap::None:
        return light;
    case ToneMap::Reinhard:
        return light / (1.0 + light);
    case ToneMap::Aces:
        // The fraction tends to 2.51 / 2.43, about 1.03, so bright light needs the cap; light 1
        // gives about 0.80. Positive light needs no lower clamp.
        return std::min(1.0, light * (2.51 * light + 0.03) / (light * (2.43 * light + 0.59) + 0.14));
    }
    return light;
}

ToneMap toneMapNamed(const std::string& name) {
    if (name == "none")
        return ToneMap::None;
    if (name == "reinhard")
        return ToneMap::Reinhard;
    if (name == "aces")
        return ToneMap::Aces;
    throw UsageError("--tone-map '" + name + "': unknown curve; use none, reinhard or aces");
}

std::string toneMapName(ToneMap curve) {
    switch (curve) {
    case ToneMap::None:
        return "none";
    case ToneMap::Reinhard:
        return "reinhard";
    case ToneMap::Aces:
        return "aces";
    }
    return "none";
}

} // namespace nightdust::app
