#include "editing/layer_visibility.h"

#include "editing/layer_templates.h"

namespace nightdust {

namespace {

constexpr Int32 STAR_FIELD_ONLY[] = {LAYER_DENSITY,           LAYER_SEED,           LAYER_SCALE,
                                     LAYER_NO_SIZE_VARIATION, LAYER_MASK,           LAYER_ROTATE,
                                     LAYER_COLOR_MODE,        LAYER_COLOR_GRADIENT, LAYER_HUE_SHIFT};
constexpr Int32 SINGLE_STAR_ONLY[] = {
    LAYER_STAR_SIZE,      LAYER_STAR_X,        LAYER_STAR_Y, LAYER_SUNSPOTS_EXTENT,
    LAYER_SUNSPOTS_SCALE, LAYER_SUNSPOTS_SEED, LAYER_COLOR};

void setHidden(host::Description& description, Int32 layer0Id, Int32 layer, bool hidden) {
    const host::DescID id =
        host::DescID::oneLevel(layerParameterId(layer0Id, layer), layerParameterDataType(layer0Id), 0);
    if (!description.checkSingleId(id))
        return;
    if (host::SettingsContainer* attributes = description.parameterForEditing(id))
        attributes->setBool(host::descattr::HIDE, hidden);
}

} // namespace

void applyModeVisibility(host::Description& description, const host::SettingsContainer& data, Int32 layer) {
    const Int32 mode = data.getInt32(layerParameterId(LAYER_MODE, layer), MODE_STAR_FIELD);
    for (Int32 layer0Id : STAR_FIELD_ONLY)
        setHidden(description, layer0Id, layer, mode == MODE_SINGLE_STAR);
    for (Int32 layer0Id : SINGLE_STAR_ONLY)
        setHidden(description, layer0Id, layer, mode == MODE_STAR_FIELD);
}

} // namespace nightdust
