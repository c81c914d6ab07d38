#pragma once

#include "nightdust_ids.h"

#include <host/settings_container.h>

#include <array>

namespace nightdust {

// Writes the value a new extra layer n (1-based) starts with for one layer parameter (given by its
// layer-0 id), with the setter of the parameter's type. The seeds come from the seed table: entry
// (n - 1) mod 10, raised by 3.73 (star field) or 4 (sunspots) for every full ten layers before it.
void writeLayerFirstValue(host::SettingsContainer& data, Int32 layer0Id, Int32 n,
                          const std::array<double, 10>& seedTable);

} // namespace nightdust
