#include "editing/defaults.h"

#include "editing/shader_editing.h"

#include <host/nodes/gradient.h>
#include <host/nodes/node.h>

namespace nightdust {

namespace {

// Makes a colour gradient with the given knots, stores it under `id` and releases it. False when the
// host made none.
bool writeGradient(host::SettingsContainer& container, Int32 id, std::span<const DefaultKnot> knots) {
    host::Gradient* gradient = host::Gradient::make();
    if (!gradient)
        return false;
    gradient->setSetting(host::GRADIENT_MODE, 0);
    for (const DefaultKnot& k : knots)
        gradient->insertKnot(
            host::GradientKnot{k.color, 1.0, k.position, 0.5, 0, host::interpolation::SMOOTH});
    container.setCustomData(id, *gradient);
    host::Gradient::release(gradient);
    return true;
}

} // namespace

bool writeDefaultValue(host::SettingsContainer& container, Int32 id, const Parameter& parameter) {
    switch (parameter.type) {
    case ParameterType::Bool:
        container.setBool(id, parameter.value != 0.0);
        break;
    case ParameterType::Integer:
    case ParameterType::Choice:
        container.setInt32(id, static_cast<Int32>(parameter.value));
        break;
    case ParameterType::Real:
        container.setReal(id, parameter.value);
        break;
    case ParameterType::Color:
        container.setColor(id, parameter.color);
        break;
    case ParameterType::Gradient:
        return writeGradient(container, id, parameter.knots);
    case ParameterType::Link:
        container.setEmptyLink(id);
        break;
    }
    return true;
}

void writeLayerFirstValue(host::SettingsContainer& data, const Parameter& parameter, Int32 n,
                          const std::array<double, 10>& seedTable) {
    const Int32 id = extraLayerParameterId(parameter.id, n);
    const auto index = static_cast<host::UInt32>(n - 1);
    const auto tens = static_cast<double>(index / 10u);
    const double tableSeed = seedTable[index % 10u];
    switch (parameter.firstValue) {
    case FirstValue::Default:
        writeDefaultValue(data, id, parameter); // a gradient the host cannot make stays unset
        break;
    case FirstValue::StarFieldSeed:
        data.setReal(id, 3.73 * tens + tableSeed);
        break;
    case FirstValue::SunspotsSeed:
        // Stored as a real although the parameter is an integer: the integer read truncates it, so the
        // first extra layer renders with sunspot seed 45.
        data.setReal(id, 4.0 * tens + tableSeed);
        break;
    }
}

bool writeInstanceDefaults(BaseShader* node) {
    if (!node)
        return true;
    SettingsContainer& data = node->data();
    data.setInt32(EXTRA_LAYER_COUNT, 0);
    // A gradient the host cannot make is left as it was.
    for (const Parameter& parameter : layerParameters())
        writeDefaultValue(data, parameter.id, parameter);
    for (const Parameter& parameter : globalParameters())
        writeDefaultValue(data, parameter.id, parameter);
    // The update notification comes after every write.
    node->sendMessage(host::msg::UPDATE);
    return true;
}

} // namespace nightdust
