#pragma once

#include <host/settings_container.h>
#include <host/types.h>

namespace nightdust {

// Stores the default star colour gradient (two knots, at 0.8 and 1.0) under `id`. False when the host
// made no gradient; nothing is stored then.
bool writeDefaultStarGradient(host::SettingsContainer& container, host::Int32 id);

} // namespace nightdust
