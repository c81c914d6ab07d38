// The shader's description: the static description, one group per extra layer, the first values of new
// layers, and each layer shown as what its mode makes it (its hidden parameters, a nebula's or dust's
// names).

#include "editing/defaults.h"
#include "editing/layer_blocks.h"
#include "editing/layer_kinds.h"
#include "editing/layer_templates.h"
#include "editing/shader_editing.h"

#include <host/resources/description.h>

#include <new>
#include <string>

namespace nightdust {

namespace {

using host::DescID;

// "Star Layer n", whatever the layer's mode (applyLayerKind renames a nebula or dust); empty when the
// text cannot be made, the group is still shown then.
std::string layerLabel(Int32 n) {
    try {
        return "Star Layer " + std::to_string(n);
    } catch (const std::bad_alloc&) {
        return std::string();
    }
}

// Adds extra layer n's group, its hidden initialised flag and its parameters, and writes the first
// values of a layer not yet initialised. False when an entry could not be added: the layer then stays
// uninitialised, so its first values are written again at the next request.
bool describeExtraLayer(Description& description, SettingsContainer& data, LayerTemplates& templates, Int32 n,
                        const std::array<double, 10>& seedTable) {
    const Int32 groupId = extraLayerGroupId(n);
    const DescID parent = DescID::oneLevel(groupId);

    const DescID group = DescID::oneLevel(groupId, host::datatype::GROUP, 0);
    if (description.checkSingleId(group)) {
        const std::string label = layerLabel(n);
        templates.group.setString(host::descattr::NAME, label);
        templates.group.setString(host::descattr::SHORT_NAME, label);
        if (!description.addEntry(group, templates.group, DescID::oneLevel(EXTRA_LAYERS_GROUP)))
            return false;
    }

    const Int32 initializedId = extraLayerInitializedId(n);
    const DescID initialized = DescID::oneLevel(initializedId, host::datatype::BOOL, 0);
    if (description.checkSingleId(initialized) &&
        !description.addEntry(initialized, templates.initialized, parent))
        return false;

    for (std::size_t k = 0; k < LAYER_PARAMETER_COUNT; ++k) {
        const Parameter& parameter = layerParameters()[k];
        const DescID id =
            DescID::oneLevel(extraLayerParameterId(parameter.id, n), dataTypeOf(parameter.type), 0);
        if (description.checkSingleId(id) && !description.addEntry(id, templates.parameters[k], parent))
            return false;
        // Every first value is written whatever the filter lets through: the flag set below promises
        // the whole layer.
        if (!data.getBool(initializedId, false))
            writeLayerFirstValue(data, parameter, n, seedTable);
    }
    data.setBool(initializedId, true);
    return true;
}

} // namespace

Described describeShader(BaseShader* node, Description* description, Int32& flags,
                         const std::array<double, 10>& seedTable) {
    if (!node || !description || !description->loadDescription(node->typeId()))
        return Described::Failed;
    SettingsContainer& data = node->data();
    try {
        LayerTemplates templates = buildLayerTemplates();
        const Int32 count = addressableExtraLayers(data.getInt32(EXTRA_LAYER_COUNT, 0));

        for (Int32 n = 1; n <= count; ++n)
            if (!describeExtraLayer(*description, data, templates, n, seedTable))
                return Described::Partly;

        applyLayerKind(*description, data, 0);
        for (Int32 n = 1; n <= count; ++n)
            applyLayerKind(*description, data, n);
    } catch (const std::bad_alloc&) {
        return Described::Partly; // like a refused entry: the panel stays as far as it got, not marked loaded
    }
    flags |= host::descflags::LOADED;
    return Described::Fully;
}

} // namespace nightdust
