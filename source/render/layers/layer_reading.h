#pragma once

#include "render/layers/layer_array.h"
#include "render/layers/layer_settings.h"

#include <nightdust/parameters.h>

#include <host/core/types.h>
#include <host/nodes/document.h>
#include <host/nodes/node.h>
#include <host/nodes/settings_container.h>

namespace nightdust {

// The sunspot noise offset derived from a seed, in 32-bit unsigned arithmetic.
Vector3 noiseOffsetForSeed(Int32 sunspotsSeed);

// Empties `layers`, then reads and appends layer 0 and every extra layer. Masks are resolved in
// `document`; `self` (the shader being read, may be null) never counts as its own mask. False when a
// layer could not be stored (reading goes on with the next one).
bool readLayers(LayerArray<LayerSettings>& layers, const host::SettingsContainer& container,
                const host::Document* document, const host::Node* self = nullptr);

// Reads layer `layer` (0, or extra layer n) and appends it; a layer that cannot be stored is dropped
// (false).
bool readLayer(LayerArray<LayerSettings>& layers, const host::SettingsContainer& container, Int32 layer,
               const host::Document* document, const host::Node* self = nullptr);

// The first setting of a `stars` layer its population cannot be drawn from, in layer order, or a
// problem of layer -1.
host::SettingsProblem firstPopulationProblem(const host::SettingsContainer& container);

// The highest extra layer whose ids all fit in 32 bits (its highest id is the last `stars` parameter's).
inline constexpr Int32 MAX_EXTRA_LAYER = (2147483647 - 30097) / 50 + 1;
static_assert(extraLayerParameterId(LAYER_GLOBULAR_RADIUS, MAX_EXTRA_LAYER) == 2147483647);

} // namespace nightdust
