#pragma once

#include <nightdust/parameters.h>

// Ids the plug-in uses that are no parameters of its own: the static description's groups, the hidden
// flag of an extra layer, and what render start reads and writes of the host.
namespace nightdust {

// The static description's group of layer 0, and the group that holds the extra layers' groups.
inline constexpr Int32 LAYER_ZERO_GROUP = 1002;
inline constexpr Int32 EXTRA_LAYERS_GROUP = 30000;

// Owning material: its type id and the parameter render start writes (a one-level id).
inline constexpr Int32 MATERIAL_TYPE = 5703;
inline constexpr Int32 MATERIAL_SWITCH_TARGET = 2004;
// Render engine under which MATERIAL_SWITCH is disabled.
inline constexpr Int32 RENDER_ENGINE_SWITCH_DISABLED = 1036219;

// Offsets within an extra layer's block (added to its group id).
inline constexpr Int32 LAYER_INITIALIZED_OFFSET = 2;

constexpr Int32 extraLayerInitializedId(Int32 n) {
    return extraLayerGroupId(n) + LAYER_INITIALIZED_OFFSET;
}

static_assert(extraLayerInitializedId(3) == 30153);

} // namespace nightdust
