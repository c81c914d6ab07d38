/*
 * Gives an extra layer its starting settings one parameter per call: the layer-0 id picks the
 * case, and the value is stored under that parameter's id in layer n. The layer's mode plays no
 * part, so settings the starting mode hides get values too and are already set when the user
 * switches mode.
 */
#include "editing/layer_first_values.h"

#include "editing/defaults.h"

namespace nightdust {

void writeLayerFirstValue(host::SettingsContainer& data, Int32 layer0Id, Int32 n,
                          const std::array<double, 10>& seedTable) {
    const Int32 id = extraLayerParameterId(layer0Id, n);
    // n has to be at least 1, since 0 would wrap the unsigned index to 4294967295. Layer 23 has
    // index 22, so tens is 2 and the seed is table entry 2 plus 7.46 for the star field, or plus 8
    // for sunspots.
    const auto index = static_cast<host::UInt32>(n - 1);
    const auto tens = static_cast<double>(index / 10u);
    const double tableSeed = seedTable[index % 10u];

    switch (layer0Id) {
    case LAYER_USE:
        data.setBool(id, true);
        break;
    case LAYER_MODE:
        data.setInt32(id, MODE_STAR_FIELD);
        break;
    case LAYER_DENSITY:
        data.setReal(id, 1.0);
        break;
    case LAYER_SEED:
        data.setReal(id, 3.73 * tens + tableSeed);
        break;
    case LAYER_SCALE:
        data.setReal(id, 0.5);
        break;
    case LAYER_NO_SIZE_VARIATION:
        data.setBool(id, false);
        break;
    case LAYER_MASK:
        data.setEmptyLink(id);
        break;
    case LAYER_ROTATE:
    case LAYER_STAR_X:
    case LAYER_STAR_Y:
    case LAYER_SUNSPOTS_EXTENT:
    case LAYER_HUE_SHIFT:
    case LAYER_GLOW:
    case LAYER_FLARE_ROTATION:
        data.setReal(id, 0.0);
        break;
    case LAYER_STAR_SIZE:
        data.setReal(id, 0.5);
        break;
    case LAYER_SUNSPOTS_SCALE:
    case LAYER_BRIGHTNESS:
        data.setReal(id, 1.0);
        break;
    case LAYER_SUNSPOTS_SEED:
        // Stored as a real although the parameter is an integer: the integer read truncates it, so the
        // first extra layer renders with sunspot seed 45.
        data.setReal(id, 4.0 * tens + tableSeed);
        break;
    case LAYER_COLOR_MODE:
        data.setInt32(id, COLOR_MODE_RANDOM);
        break;
    case LAYER_COLOR_GRADIENT:
        writeDefaultStarGradient(data, id); // without a gradient the parameter stays unset, reading as none
        break;
    case LAYER_COLOR:
        data.setColor(id, host::Color{0.9, 0.69, 0.25});
        break;
    // With this value parameterEnabled keeps the layer's four flare settings disabled until flares
    // are switched on.
    case LAYER_SHOW_FLARES:
        data.setInt32(id, FLARES_NEVER);
        break;
    case LAYER_FLARE_TYPE:
        data.setInt32(id, FLARE_ONE_CROSS);
        break;
    case LAYER_FLARE_WIDTH:
        data.setReal(id, 0.75);
        break;
    case LAYER_FLARE_LENGTH:
        data.setReal(id, 0.25);
        break;
    // An id not listed above leaves the container untouched.
    default:
        break;
    }
}

} // namespace nightdust
