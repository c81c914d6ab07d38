#pragma once

#include <string>

namespace nightdust::app {

// A curve that brings light above 1 into a display format's range, channel by channel, before the
// light is encoded; none leaves the light as it is (above 1 then clips).
//   reinhard: l / (1 + l)
//   aces:     l (2.51 l + 0.03) / (l (2.43 l + 0.59) + 0.14), clamped to [0, 1] (Krzysztof Narkowicz's
//             fit of the ACES filmic reference rendering transform)
// Light at or below 0 and NaN pass unchanged: a display format clips them anyway.
enum class ToneMap { None, Reinhard, Aces };

double toneMapped(ToneMap curve, double light);

// By the name `--tone-map` takes (none, reinhard, aces); UsageError naming the option otherwise.
ToneMap toneMapNamed(const std::string& name);
std::string toneMapName(ToneMap curve);

} // namespace nightdust::app
