#pragma once

#include <host/core/desc_id.h>
#include <host/core/types.h>
#include <host/plugins/shader.h>
#include <host/resources/description.h>

#include <array>

namespace nightdust {

using host::BaseShader;
using host::DescID;
using host::Description;
using host::Int32;
using host::SettingsContainer;

// What the shader's editing overrides do, one function each.

// A new instance's values: every parameter's default, no extra layers. Always true.
bool writeInstanceDefaults(BaseShader* node);

// The panel's buttons (about, add layer, remove layer) on a description command; other messages pass.
// Always true.
bool handlePanelMessage(BaseShader* node, Int32 type, void* data);

// How far the description got.
enum class Described {
    Failed, // no node or description, or the static description did not load
    Partly, // an entry was refused or memory ran out: the panel stays as far as it got
    Fully,  // every entry is in and `flags` holds the loaded flag
};

// The shader's description: the static description, one group per extra layer (new layers take their
// first values, seeds from `seedTable`), the parameters each layer's mode hides and the names a nebula
// or dust layer shows.
Described describeShader(BaseShader* node, Description* description, Int32& flags,
                         const std::array<double, 10>& seedTable);

// Whether a parameter's control is enabled.
bool parameterEnabled(BaseShader* node, const DescID& id);

} // namespace nightdust
