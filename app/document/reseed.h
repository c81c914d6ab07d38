#pragma once

#include "app/document/json_values.h"

#include <cstdint>

namespace nightdust::app {

// A new sky from one number: every seed of a document (each layer's `seed` and `sunspots_seed`, each
// noise mask's `seed`, nested Nightdust masks' too) gets a new value drawn from `n`. The draws come from
// SplitMix64 started at `n`, taken in the document's order: layer by layer, its seed, its sunspots seed,
// then its mask (a noise mask's seed, or a nested scene's layers the same way, depth first). So the same
// n gives the same sky on every machine and library. A layer seed is a whole hundredth in [0, 100), the
// panel's slider; an integer seed a whole number in [0, 100000). Keys a layer lacks are added.
void reseedDocument(Json& document, std::uint64_t n);

} // namespace nightdust::app
