/*
 * Turns the layer parameter table into the attribute containers that describe an extra layer's
 * entries. Each container starts from the host's attributes for its data type; parameterTemplate
 * then adds the names and what the parameter's type calls for, leaving sliders and cycles to
 * setReal and setCycle. The data type lookup reads the same table, so an entry's id and its
 * template agree on the type.
 */
#include "editing/layer_templates.h"

#include <host/resources/description.h>

#include <string>

namespace nightdust {

namespace {

using host::SettingsContainer;
namespace descattr = host::descattr;

// The hard limits and the slider's limits are separate attributes, so the slider can span less
// than the values allowed. A range without a maximum gets no MAX from here, while its slider still
// has an end.
void setReal(SettingsContainer& attributes, const RealRange& range, double defaultValue) {
    attributes.setBool(descattr::ANIMATE, true);
    attributes.setInt32(descattr::CUSTOM_GUI, host::customgui::REAL_SLIDER);
    attributes.setBool(descattr::SCALE_H, true);
    attributes.setInt32(descattr::UNIT, range.unit);
    attributes.setReal(descattr::MIN, range.min);
    if (range.max)
        attributes.setReal(descattr::MAX, *range.max);
    attributes.setReal(descattr::MIN_SLIDER, range.sliderMin);
    attributes.setReal(descattr::MAX_SLIDER, range.sliderMax);
    attributes.setReal(descattr::STEP, range.step);
    attributes.setReal(descattr::DEFAULT, defaultValue);
}

// Each label is stored under its choice's value, not its position in the list, so the default must
// be one of those values as well.
void setCycle(SettingsContainer& attributes, const Parameter& parameter, Int32 defaultValue) {
    SettingsContainer entries;
    for (const Choice& choice : parameter.choices)
        entries.setString(choice.value, std::string(choice.label));
    attributes.setContainer(descattr::CYCLE, entries);
    attributes.setBool(descattr::SCALE_H, true);
    attributes.setInt32(descattr::DEFAULT, defaultValue);
}

// The attributes the static description gives the same parameter of layer 0.
SettingsContainer parameterTemplate(const Parameter& parameter) {
    SettingsContainer attributes = host::attributesForDataType(dataTypeOf(parameter.type));
    attributes.setString(descattr::NAME, std::string(parameter.label));
    attributes.setString(descattr::SHORT_NAME, std::string(parameter.label));
    // The panel's default can differ from the parameter's own value, which is used only where no
    // panel default is given. Link, gradient and colour parameters ignore the number, as their
    // cases set no DEFAULT.
    const double panelDefault = parameter.panelDefault.value_or(parameter.value);
    switch (parameter.type) {
    case ParameterType::Bool:
        attributes.setBool(descattr::HIDE, false);
        break;
    case ParameterType::Real:
        // A Real parameter must come with a range, because it is dereferenced unchecked.
        setReal(attributes, *parameter.range, panelDefault);
        break;
    case ParameterType::Choice:
        // The default is held as a double, and the cast drops any fraction.
        setCycle(attributes, parameter, static_cast<Int32>(panelDefault));
        break;
    case ParameterType::Integer:
        attributes.setBool(descattr::SCALE_H, true);
        attributes.setInt32(descattr::DEFAULT, static_cast<Int32>(panelDefault));
        break;
    case ParameterType::Link:
        attributes.setInt32(descattr::CUSTOM_GUI, host::customgui::SHADER_LINK);
        attributes.setBool(descattr::SHADER_LINK_FLAG, true);
        attributes.setBool(descattr::ANIMATE, true);
        attributes.setBool(descattr::SCALE_H, true);
        break;
    case ParameterType::Gradient:
        attributes.setBool(descattr::GRADIENT_FLAG, true);
        attributes.setInt32(descattr::CUSTOM_GUI, host::customgui::GRADIENT);
        attributes.setBool(descattr::ANIMATE, true);
        attributes.setBool(descattr::SCALE_H, true);
        break;
    case ParameterType::Color:
        attributes.setBool(descattr::ANIMATE, true);
        attributes.setBool(descattr::SCALE_H, true);
        break;
    }
    return attributes;
}

} // namespace

// An id outside the table yields an index of at least LAYER_PARAMETER_COUNT, which is tested
// before the table is read.
Int32 layerParameterDataType(Int32 layer0Id) {
    const std::size_t k = layerParameterIndex(layer0Id);
    return k < LAYER_PARAMETER_COUNT ? dataTypeOf(layerParameters()[k].type) : host::datatype::NONE;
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

    // Slot k belongs to table row k, so an index from layerParameterIndex finds the matching
    // template.
    for (std::size_t k = 0; k < LAYER_PARAMETER_COUNT; ++k)
        templates.parameters[k] = parameterTemplate(layerParameters()[k]);
    return templates;
}

} // namespace nightdust
