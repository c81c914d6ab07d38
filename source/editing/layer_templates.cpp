#include "editing/layer_templates.h"

#include <host/description.h>

#include <optional>

namespace nightdust {

namespace {

using host::SettingsContainer;
namespace descattr = host::descattr;

constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;
constexpr double ONE_DEGREE = 0.017453292519943295;

// The range and control of a real layer parameter.
struct RealParameter {
    Int32 layer0Id;
    Int32 unit;
    double min;
    std::optional<double> max; // none: only the slider is bounded
    double sliderMin;
    double sliderMax;
    double step;
    double defaultValue;
};

const RealParameter REAL_PARAMETERS[] = {
    {LAYER_DENSITY, host::unit::PERCENT, 0.0, std::nullopt, 0.0, 5.0, 0.01, 1.0},
    {LAYER_SEED, host::unit::REAL, 0.0, 100.0, 0.0, 100.0, 0.1, 0.0},
    {LAYER_SCALE, host::unit::PERCENT, 0.0, std::nullopt, 0.0, 5.0, 0.01, 0.5},
    {LAYER_ROTATE, host::unit::DEGREE, -PI, PI, -PI, PI, ONE_DEGREE, 0.0},
    {LAYER_STAR_SIZE, host::unit::PERCENT, 0.0, 10.0, 0.0, 1.0, 0.01, 0.5},
    {LAYER_STAR_X, host::unit::PERCENT, -0.5, 0.5, -0.5, 0.5, 0.01, 0.0},
    {LAYER_STAR_Y, host::unit::PERCENT, -0.5, 0.5, -0.5, 0.5, 0.01, 0.0},
    {LAYER_SUNSPOTS_EXTENT, host::unit::PERCENT, 0.0, 1.0, 0.0, 1.0, 0.01, 0.0},
    {LAYER_SUNSPOTS_SCALE, host::unit::PERCENT, 0.0, std::nullopt, 0.0, 5.0, 0.01, 1.0},
    {LAYER_HUE_SHIFT, host::unit::DEGREE, 0.0, TWO_PI, 0.0, TWO_PI, ONE_DEGREE, 0.0},
    {LAYER_BRIGHTNESS, host::unit::PERCENT, 0.0, std::nullopt, 0.0, 3.0, 0.01, 1.0},
    {LAYER_GLOW, host::unit::PERCENT, 0.0, 10.0, 0.0, 1.0, 0.01, 0.0},
    {LAYER_FLARE_WIDTH, host::unit::PERCENT, 0.0, 1.0, 0.0, 1.0, 0.01, 0.75},
    {LAYER_FLARE_LENGTH, host::unit::PERCENT, 0.0, 1.0, 0.0, 1.0, 0.01, 0.25},
    {LAYER_FLARE_ROTATION, host::unit::DEGREE, -PI, PI, -PI, PI, ONE_DEGREE, 0.0},
};

struct Cycles {
    SettingsContainer mode;
    SettingsContainer colorMode;
    SettingsContainer showFlares;
    SettingsContainer flareType;
};

SettingsContainer cycle(std::initializer_list<std::pair<Int32, const char*>> labels) {
    SettingsContainer entries;
    for (const auto& [value, label] : labels)
        entries.setString(value, label);
    return entries;
}

Cycles buildCycles() {
    return Cycles{
        cycle({{MODE_STAR_FIELD, "Star Field"}, {MODE_SINGLE_STAR, "Single Star"}}),
        cycle({{COLOR_MODE_RANDOM, "Random"}, {COLOR_MODE_SIZE_DEPENDENT, "Size Dependent"}}),
        cycle(
            {{FLARES_SIZE_DEPENDENT, "Size Dependent"}, {FLARES_ALWAYS, "Always"}, {FLARES_NEVER, "Never"}}),
        cycle({{FLARE_TWO_CROSSES, "Two Crosses"}, {FLARE_ONE_CROSS, "One Cross"}, {FLARE_SINGLE, "Single"}}),
    };
}

const char* label(Int32 layer0Id) {
    switch (layer0Id) {
    case LAYER_USE:
        return "Use Layer";
    case LAYER_MODE:
        return "Mode";
    case LAYER_DENSITY:
        return "Density";
    case LAYER_SEED:
        return "Seed";
    case LAYER_SCALE:
        return "Scale";
    case LAYER_NO_SIZE_VARIATION:
        return "No Size Variation";
    case LAYER_MASK:
        return "Mask";
    case LAYER_ROTATE:
        return "Rotate";
    case LAYER_STAR_SIZE:
        return "Star Size";
    case LAYER_STAR_X:
        return "Star X Position";
    case LAYER_STAR_Y:
        return "Star Y Position";
    case LAYER_SUNSPOTS_EXTENT:
        return "Sunspots Extent";
    case LAYER_SUNSPOTS_SCALE:
        return "Sunspots Scale";
    case LAYER_SUNSPOTS_SEED:
        return "Sunspots Seed";
    case LAYER_COLOR_MODE:
        return "Star Color Mode";
    case LAYER_COLOR_GRADIENT:
    case LAYER_COLOR:
        return "Star Color";
    case LAYER_HUE_SHIFT:
        return "Hue Shift";
    case LAYER_BRIGHTNESS:
        return "Star Brightness";
    case LAYER_GLOW:
        return "Glow";
    case LAYER_SHOW_FLARES:
        return "Show Flares";
    case LAYER_FLARE_TYPE:
        return "Flare Type";
    case LAYER_FLARE_WIDTH:
        return "Flare Width";
    case LAYER_FLARE_LENGTH:
        return "Flare Length";
    case LAYER_FLARE_ROTATION:
        return "Flare Rotation";
    default:
        return "";
    }
}

void setReal(SettingsContainer& attributes, const RealParameter& real) {
    attributes.setBool(descattr::ANIMATE, true);
    attributes.setInt32(descattr::CUSTOM_GUI, host::customgui::REAL_SLIDER);
    attributes.setBool(descattr::SCALE_H, true);
    attributes.setInt32(descattr::UNIT, real.unit);
    attributes.setReal(descattr::MIN, real.min);
    if (real.max)
        attributes.setReal(descattr::MAX, *real.max);
    attributes.setReal(descattr::MIN_SLIDER, real.sliderMin);
    attributes.setReal(descattr::MAX_SLIDER, real.sliderMax);
    attributes.setReal(descattr::STEP, real.step);
    attributes.setReal(descattr::DEFAULT, real.defaultValue);
}

void setCycle(SettingsContainer& attributes, const SettingsContainer& entries, Int32 defaultValue) {
    attributes.setContainer(descattr::CYCLE, entries);
    attributes.setBool(descattr::SCALE_H, true);
    attributes.setInt32(descattr::DEFAULT, defaultValue);
}

SettingsContainer parameterTemplate(const LayerParameter& parameter, const Cycles& cycles) {
    SettingsContainer attributes = host::attributesForDataType(parameter.dataType);
    attributes.setString(descattr::NAME, label(parameter.layer0Id));
    attributes.setString(descattr::SHORT_NAME, label(parameter.layer0Id));
    for (const RealParameter& real : REAL_PARAMETERS)
        if (real.layer0Id == parameter.layer0Id)
            setReal(attributes, real);
    switch (parameter.layer0Id) {
    case LAYER_USE:
    case LAYER_NO_SIZE_VARIATION:
        attributes.setBool(descattr::HIDE, false);
        break;
    case LAYER_MODE:
        setCycle(attributes, cycles.mode, MODE_STAR_FIELD);
        break;
    case LAYER_COLOR_MODE:
        setCycle(attributes, cycles.colorMode, COLOR_MODE_RANDOM);
        break;
    case LAYER_SHOW_FLARES:
        setCycle(attributes, cycles.showFlares, FLARES_NEVER);
        break;
    case LAYER_FLARE_TYPE:
        setCycle(attributes, cycles.flareType, FLARE_ONE_CROSS);
        break;
    case LAYER_SUNSPOTS_SEED:
        attributes.setBool(descattr::SCALE_H, true);
        attributes.setInt32(descattr::DEFAULT, 1234);
        break;
    case LAYER_MASK:
        attributes.setInt32(descattr::CUSTOM_GUI, host::customgui::SHADER_LINK);
        attributes.setBool(descattr::SHADER_LINK_FLAG, true);
        attributes.setBool(descattr::ANIMATE, true);
        attributes.setBool(descattr::SCALE_H, true);
        break;
    case LAYER_COLOR_GRADIENT:
        attributes.setBool(descattr::GRADIENT_FLAG, true);
        attributes.setInt32(descattr::CUSTOM_GUI, host::customgui::GRADIENT);
        attributes.setBool(descattr::ANIMATE, true);
        attributes.setBool(descattr::SCALE_H, true);
        break;
    case LAYER_COLOR:
        attributes.setBool(descattr::ANIMATE, true);
        attributes.setBool(descattr::SCALE_H, true);
        break;
    default:
        break;
    }
    return attributes;
}

} // namespace

Int32 layerParameterDataType(Int32 layer0Id) {
    for (const LayerParameter& parameter : LAYER_PARAMETERS)
        if (parameter.layer0Id == layer0Id)
            return parameter.dataType;
    return host::datatype::NONE;
}

LayerTemplates buildLayerTemplates() {
    LayerTemplates templates;

    templates.group = host::attributesForDataType(host::datatype::GROUP);
    templates.group.setString(descattr::NAME, "Star Layer");
    templates.group.setString(descattr::SHORT_NAME, "Star Layer");
    templates.group.setInt32(descattr::DEFAULT, 0);
    templates.group.setInt32(descattr::COLUMNS, 1);

    templates.initialized = host::attributesForDataType(host::datatype::BOOL);
    templates.initialized.setBool(descattr::HIDE, true);

    const Cycles cycles = buildCycles();
    for (std::size_t k = 0; k < LAYER_PARAMETER_COUNT; ++k)
        templates.parameters[k] = parameterTemplate(LAYER_PARAMETERS[k], cycles);
    return templates;
}

} // namespace nightdust
