/*
 * Adapts a layer's entries in an already built description to the layer's stored mode. The mode
 * selects a row of the kind table; that row decides first which entries are hidden, then which
 * labels are replaced. Only the description is edited, the settings are just read, so the entries
 * must have been added before this runs.
 */
#include "editing/layer_kinds.h"

#include "editing/layer_templates.h"
#include "layer_kind_table.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

namespace nightdust {

namespace {

bool contains(std::span<const Int32> ids, Int32 id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The entry's attributes when the request holds it, else null.
host::SettingsContainer* editable(host::Description& description, const host::DescID& id) {
    return description.checkSingleId(id) ? description.parameterForEditing(id) : nullptr;
}

// Uses the same id, data type and zero creator as describeExtraLayer, so the lookup names the
// entry that was added there.
host::DescID parameterEntry(Int32 layer0Id, Int32 layer) {
    return host::DescID::oneLevel(layerParameterId(layer0Id, layer), layerParameterDataType(layer0Id), 0);
}

void setLabel(host::SettingsContainer& attributes, const std::string& label) {
    attributes.setString(host::descattr::NAME, label);
    attributes.setString(host::descattr::SHORT_NAME, label);
}

// Writes false as well as true, so an entry hidden earlier is shown again.
void setHidden(host::Description& description, Int32 layer0Id, Int32 layer, bool hidden) {
    if (host::SettingsContainer* attributes = editable(description, parameterEntry(layer0Id, layer)))
        attributes->setBool(host::descattr::HIDE, hidden);
}

void nameFor(host::Description& description, const LayerKind& kind, Int32 layer) {
    // An empty group text keeps the existing group label. Otherwise the layer number is appended:
    // "Nebula" on layer 3 becomes "Nebula 3".
    if (!kind.group.empty()) {
        const Int32 groupId = layer == 0 ? LAYER_ZERO_GROUP : extraLayerGroupId(layer);
        if (host::SettingsContainer* attributes =
                editable(description, host::DescID::oneLevel(groupId, host::datatype::GROUP, 0)))
            setLabel(*attributes, std::string(kind.group) + " " + std::to_string(layer));
    }
    for (const kinds::Label& label : kind.labels)
        if (host::SettingsContainer* attributes =
                editable(description, parameterEntry(label.layer0Id, layer)))
            setLabel(*attributes, std::string(label.text));
}

} // namespace

void applyLayerKind(host::Description& description, const host::SettingsContainer& data, Int32 layer) {
    const Int32 mode = data.getInt32(layerParameterId(LAYER_MODE, layer), MODE_STAR_FIELD);
    // Null when no kind matches: the loop then unhides every listed entry and no label changes. An
    // id listed by several kinds is set repeatedly, each time to the same value.
    const LayerKind* kind = layerKind(mode);
    // Every entry some mode hides is shown or hidden by this one.
    for (const LayerKind& entry : LAYER_KINDS)
        for (Int32 layer0Id : entry.hidden)
            setHidden(description, layer0Id, layer, kind && contains(kind->hidden, layer0Id));
    if (kind)
        nameFor(description, *kind, layer);
}

} // namespace nightdust
