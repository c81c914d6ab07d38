#pragma once

#include <nightdust/parameters.h>

#include <host/nodes/settings_container.h>

#include <array>

namespace nightdust {

// Stores a parameter's new-instance value under `id`, with the setter of the parameter's type. False
// when the host made no gradient for a gradient parameter; nothing is stored then, so it reads as none.
bool writeDefaultValue(host::SettingsContainer& container, Int32 id, const Parameter& parameter);

// Writes the value a new extra layer n (1-based) starts with for one layer parameter. The seeds come
// from the seed table: entry (n - 1) mod 10, raised by 3.73 (star field) or 4 (sunspots) for every full
// ten layers before it.
void writeLayerFirstValue(host::SettingsContainer& data, const Parameter& parameter, Int32 n,
                          const std::array<double, 10>& seedTable);

} // namespace nightdust
