#pragma once

#include "nightdust_ids.h"

#include <host/nodes/settings_container.h>
#include <host/resources/description.h>

namespace nightdust {

// Shows one layer (0 for layer 0, n for extra layer n) as what its mode makes it: hides the parameters
// the mode does not use (the star-field settings for a single star, the single-star settings for a
// star field, everything but the mask, colours and brightness for a nebula, and the colours too for
// dust), and names a nebula's or dust's group and entries for what they are ("Nebula n", "Dust n",
// dust's brightness "Opacity"). The star modes keep the labels they were described with; a mode outside
// the cycle shows everything under those labels. Entries missing from the description, or outside the
// request's filter, are left alone.
void applyLayerKind(host::Description& description, const host::SettingsContainer& data, Int32 layer);

} // namespace nightdust
