#pragma once

#include "nightdust_ids.h"

#include <host/nodes/settings_container.h>
#include <host/resources/description.h>

namespace nightdust {

// Hides the parameters of one layer (0 for layer 0, n for extra layer n) that its mode does not use:
// the star-field settings for a single star, the single-star settings for a star field, everything but
// the mask, colours and brightness for a nebula, and the colours too for dust. A mode outside the cycle
// shows everything. Entries missing from the description, or outside the request's filter, are left
// alone.
void applyModeVisibility(host::Description& description, const host::SettingsContainer& data, Int32 layer);

} // namespace nightdust
