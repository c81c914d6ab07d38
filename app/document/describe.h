#pragma once

#include "app/document/json_values.h"
#include "app/document/scene.h"

#include <string>

namespace nightdust::app {

// The attribute panel of the scene's instance as the host shows it, from one description request:
// groups with their entries indented beneath them, values in the panel's units (percentages, degrees),
// disabled entries marked, hidden ones left out unless `all`.
std::string describeText(Scene& scene, bool all);

// Every description entry in order: {"id", "data_type", "parent", "label", "hidden", "enabled",
// "value"}, ids and data types as the host numbers them, "value" in stored units and null where the
// entry holds none; and for an editor: "key" (the key path set takes, null for groups and buttons),
// "button" (press's name), "unit" ("percent", "degrees" or null), "min", "max", "slider_min",
// "slider_max", "step" (stored units, null where the panel sets none) and "choices" (a cycle's
// [{"value", "name", "label"}], else null).
Json describeJson(Scene& scene);

} // namespace nightdust::app
