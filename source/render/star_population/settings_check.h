#pragma once

// Refusing settings a population cannot be drawn from, naming the setting so the loader can give its
// key path.

#include "render/star_population/population_settings.h"

#include <optional>
#include <string>

namespace nightdust::stars {

struct SettingProblem {
    std::string key;     // the setting's key within the layer, as `faint_magnitude`
    std::string message; // what is wrong with it
};

// The first bad setting, in the table's order, or none.
std::optional<SettingProblem> checkPopulationSettings(const StarPopulationSettings& settings);

} // namespace nightdust::stars
