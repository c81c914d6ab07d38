#include "editing/layer_kinds.h"

#include "editing/layer_templates.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

namespace nightdust {

namespace {

// What each mode hides of a layer's entries. A star field hides the single star's, a single star the
// field's; a nebula shows only its mask, colours and brightness, dust only its mask and brightness (its
// opacity): what the renderer reads of them (see render/nebula.h).
constexpr Int32 STAR_FIELD_ONLY[] = {LAYER_DENSITY,           LAYER_SEED,           LAYER_SCALE,
                                     LAYER_NO_SIZE_VARIATION, LAYER_MASK,           LAYER_ROTATE,
                                     LAYER_COLOR_MODE,        LAYER_COLOR_GRADIENT, LAYER_HUE_SHIFT};
constexpr Int32 SINGLE_STAR_ONLY[] = {
    LAYER_STAR_SIZE,      LAYER_STAR_X,        LAYER_STAR_Y, LAYER_SUNSPOTS_EXTENT,
    LAYER_SUNSPOTS_SCALE, LAYER_SUNSPOTS_SEED, LAYER_COLOR};
constexpr Int32 NOT_IN_A_NEBULA[] = {
    LAYER_DENSITY,        LAYER_SEED,          LAYER_SCALE,       LAYER_NO_SIZE_VARIATION,
    LAYER_STAR_SIZE,      LAYER_STAR_X,        LAYER_STAR_Y,      LAYER_SUNSPOTS_EXTENT,
    LAYER_SUNSPOTS_SCALE, LAYER_SUNSPOTS_SEED, LAYER_COLOR,       LAYER_GLOW,
    LAYER_SHOW_FLARES,    LAYER_FLARE_TYPE,    LAYER_FLARE_WIDTH, LAYER_FLARE_LENGTH,
    LAYER_FLARE_ROTATION};
constexpr Int32 NOT_IN_DUST[] = {
    LAYER_DENSITY,        LAYER_SEED,          LAYER_SCALE,          LAYER_NO_SIZE_VARIATION,
    LAYER_STAR_SIZE,      LAYER_STAR_X,        LAYER_STAR_Y,         LAYER_SUNSPOTS_EXTENT,
    LAYER_SUNSPOTS_SCALE, LAYER_SUNSPOTS_SEED, LAYER_COLOR,          LAYER_GLOW,
    LAYER_SHOW_FLARES,    LAYER_FLARE_TYPE,    LAYER_FLARE_WIDTH,    LAYER_FLARE_LENGTH,
    LAYER_FLARE_ROTATION, LAYER_COLOR_MODE,    LAYER_COLOR_GRADIENT, LAYER_HUE_SHIFT};

// An entry a kind names for itself: the static description and the templates call it after stars.
struct Label {
    Int32 layer0Id;
    std::string_view text;
};
constexpr Label NEBULA_LABELS[] = {
    {LAYER_COLOR_MODE, "Color Mode"},
    {LAYER_COLOR_GRADIENT, "Gas Color"},
    {LAYER_BRIGHTNESS, "Brightness"},
};
constexpr Label DUST_LABELS[] = {
    {LAYER_BRIGHTNESS, "Opacity"},
};

struct LayerKind {
    Int32 mode;
    std::string_view group; // the group's name before the layer's number; empty: as described
    std::span<const Int32> hidden;
    std::span<const Label> labels;
};
// The star modes keep their group and labels as described ("Star Layer n", "Star Color", ...).
constexpr LayerKind LAYER_KINDS[] = {
    {MODE_STAR_FIELD, {}, SINGLE_STAR_ONLY, {}},
    {MODE_SINGLE_STAR, {}, STAR_FIELD_ONLY, {}},
    {MODE_NEBULA, "Nebula", NOT_IN_A_NEBULA, NEBULA_LABELS},
    {MODE_DUST, "Dust", NOT_IN_DUST, DUST_LABELS},
};

bool contains(std::span<const Int32> ids, Int32 id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The entry's attributes when the request holds it, else null.
host::SettingsContainer* editable(host::Description& description, const host::DescID& id) {
    return description.checkSingleId(id) ? description.parameterForEditing(id) : nullptr;
}

host::DescID parameterEntry(Int32 layer0Id, Int32 layer) {
    return host::DescID::oneLevel(layerParameterId(layer0Id, layer), layerParameterDataType(layer0Id), 0);
}

void setLabel(host::SettingsContainer& attributes, const std::string& label) {
    attributes.setString(host::descattr::NAME, label);
    attributes.setString(host::descattr::SHORT_NAME, label);
}

void setHidden(host::Description& description, Int32 layer0Id, Int32 layer, bool hidden) {
    if (host::SettingsContainer* attributes = editable(description, parameterEntry(layer0Id, layer)))
        attributes->setBool(host::descattr::HIDE, hidden);
}

void nameFor(host::Description& description, const LayerKind& kind, Int32 layer) {
    if (!kind.group.empty()) {
        const Int32 groupId = layer == 0 ? LAYER_ZERO_GROUP : extraLayerGroupId(layer);
        if (host::SettingsContainer* attributes =
                editable(description, host::DescID::oneLevel(groupId, host::datatype::GROUP, 0)))
            setLabel(*attributes, std::string(kind.group) + " " + std::to_string(layer));
    }
    for (const Label& label : kind.labels)
        if (host::SettingsContainer* attributes =
                editable(description, parameterEntry(label.layer0Id, layer)))
            setLabel(*attributes, std::string(label.text));
}

} // namespace

void applyLayerKind(host::Description& description, const host::SettingsContainer& data, Int32 layer) {
    const Int32 mode = data.getInt32(layerParameterId(LAYER_MODE, layer), MODE_STAR_FIELD);
    const LayerKind* kind = nullptr;
    for (const LayerKind& entry : LAYER_KINDS)
        if (entry.mode == mode)
            kind = &entry;
    // Every entry some mode hides is shown or hidden by this one.
    for (const LayerKind& entry : LAYER_KINDS)
        for (Int32 layer0Id : entry.hidden)
            setHidden(description, layer0Id, layer, kind && contains(kind->hidden, layer0Id));
    if (kind)
        nameFor(description, *kind, layer);
}

} // namespace nightdust
