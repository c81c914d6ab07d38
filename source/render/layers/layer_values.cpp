/*
 * Fills one slot per entry of the layer parameter table, in table order, which is the order at()
 * relies on when it looks a slot up by index.
 */
#include "render/layers/layer_values.h"

namespace nightdust {

LayerValues LayerValues::read(const host::SettingsContainer& container, Int32 layer,
                              const host::Document* document) {
    LayerValues values;
    for (std::size_t k = 0; k < LAYER_PARAMETER_COUNT; ++k) {
        const Parameter& parameter = layerParameters()[k];
        const Int32 id = layerParameterId(parameter.id, layer);
        Value& value = values.values_[k];
        // Only the member matching the parameter's type is set and the rest keep their defaults,
        // so asking real() for an integer parameter quietly gives 0.0.
        switch (parameter.type) {
        case ParameterType::Bool:
            value.flag = container.getBool(id, false);
            break;
        case ParameterType::Integer:
        case ParameterType::Choice:
            value.integer = container.getInt32(id, 0);
            break;
        case ParameterType::Real:
            value.real = container.getReal(id, 0.0);
            break;
        case ParameterType::Color:
            value.color = container.getColor(id, host::Color{});
            break;
        case ParameterType::Link:
            value.link = container.getLink(id, document, 0);
            break;
        case ParameterType::Gradient:
            // The cast is unchecked and relies on the type id asked for; a null stays null.
            value.gradient = static_cast<const host::Gradient*>(
                container.getCustomData(id, host::CUSTOMDATATYPE_GRADIENT));
            break;
        }
    }
    return values;
}

} // namespace nightdust
