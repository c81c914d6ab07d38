#include "editing/layer_visibility.h"

#include "editing/layer_templates.h"

#include <algorithm>
#include <span>

namespace nightdust {

namespace {

// What each mode hides of a layer's entries. A star field hides the single star's, a single star the
// field's; a nebula shows only its mask, colours and brightness, dust only its mask and brightness (its
// opacity). A mode outside the cycle hides nothing.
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

struct ModeHides {
    Int32 mode;
    std::span<const Int32> hidden;
};
constexpr ModeHides MODE_HIDES[] = {
    {MODE_STAR_FIELD, SINGLE_STAR_ONLY},
    {MODE_SINGLE_STAR, STAR_FIELD_ONLY},
    {MODE_NEBULA, NOT_IN_A_NEBULA},
    {MODE_DUST, NOT_IN_DUST},
};

bool contains(std::span<const Int32> ids, Int32 id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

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
    std::span<const Int32> hidden;
    for (const ModeHides& entry : MODE_HIDES)
        if (entry.mode == mode)
            hidden = entry.hidden;
    // Every entry some mode hides is shown or hidden by this one.
    for (const ModeHides& entry : MODE_HIDES)
        for (Int32 layer0Id : entry.hidden)
            setHidden(description, layer0Id, layer, contains(hidden, layer0Id));
}

} // namespace nightdust
