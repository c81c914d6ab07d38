#include "editing/defaults.h"

#include "nightdust_ids.h"
#include "nightdust_shader.h"

#include <host/gradient.h>
#include <host/node.h>

#include <initializer_list>

namespace nightdust {

namespace {

constexpr Color DEFAULT_STAR_COLOR{0.9, 0.69, 0.25};

host::GradientKnot knot(Color color, double position) {
    return host::GradientKnot{color, 1.0, position, 0.5, 0, host::interpolation::SMOOTH};
}

// Makes a colour gradient with the given knots, stores it under `id` and releases it. False when the
// host made none.
bool writeGradient(host::SettingsContainer& container, Int32 id,
                   std::initializer_list<host::GradientKnot> knots) {
    host::Gradient* gradient = host::Gradient::make();
    if (!gradient)
        return false;
    gradient->setSetting(host::GRADIENT_MODE, 0);
    for (const host::GradientKnot& k : knots)
        gradient->insertKnot(k);
    container.setCustomData(id, *gradient);
    host::Gradient::release(gradient);
    return true;
}

} // namespace

bool writeDefaultStarGradient(host::SettingsContainer& container, Int32 id) {
    return writeGradient(container, id, {knot(DEFAULT_STAR_COLOR, 0.8), knot(Color{0.25, 0.76, 1.0}, 1.0)});
}

bool StarShader::initDefaults(BaseShader* node) {
    if (!node)
        return true;
    SettingsContainer& data = node->data();
    data.setInt32(EXTRA_LAYER_COUNT, 0);

    data.setBool(LAYER_USE, true);
    data.setInt32(LAYER_MODE, MODE_STAR_FIELD);
    data.setReal(LAYER_DENSITY, 1.0);
    data.setReal(LAYER_SEED, 25.87);
    data.setReal(LAYER_SCALE, 0.5);
    data.setBool(LAYER_NO_SIZE_VARIATION, false);
    data.setEmptyLink(LAYER_MASK);
    data.setReal(LAYER_ROTATE, 0.0);
    data.setReal(LAYER_STAR_SIZE, 0.5);
    data.setReal(LAYER_STAR_X, 0.0);
    data.setReal(LAYER_STAR_Y, 0.0);
    data.setReal(LAYER_SUNSPOTS_EXTENT, 0.0);
    data.setReal(LAYER_SUNSPOTS_SCALE, 1.0);
    data.setInt32(LAYER_SUNSPOTS_SEED, 3579);
    data.setInt32(LAYER_COLOR_MODE, COLOR_MODE_RANDOM);
    writeDefaultStarGradient(data, LAYER_COLOR_GRADIENT);
    data.setColor(LAYER_COLOR, DEFAULT_STAR_COLOR);
    data.setReal(LAYER_HUE_SHIFT, 0.0);
    data.setReal(LAYER_BRIGHTNESS, 1.0);
    data.setReal(LAYER_GLOW, 0.0);
    data.setInt32(LAYER_SHOW_FLARES, FLARES_NEVER);
    data.setInt32(LAYER_FLARE_TYPE, FLARE_ONE_CROSS);
    data.setReal(LAYER_FLARE_ROTATION, 0.0);
    data.setReal(LAYER_FLARE_WIDTH, 0.75);
    data.setReal(LAYER_FLARE_LENGTH, 0.25);

    data.setReal(GRADE_BRIGHTNESS, 0.0);
    data.setReal(GRADE_CONTRAST, 0.0);
    data.setReal(GRADE_SATURATION, 0.0);
    data.setReal(GRADE_GAMMA, 1.0);
    data.setBool(MATERIAL_SWITCH, true);
    data.setInt32(ASPECT_MODE, ASPECT_MODE_CUSTOM);
    data.setReal(ASPECT_RATIO, 1.0);

    // A background gradient the host cannot make is left as it was.
    writeGradient(data, BACKGROUND_GRADIENT, {knot(Color{0.0, 0.0, 0.0}, 0.0)});

    // The update notification comes after every write.
    node->sendMessage(host::msg::UPDATE);
    return true;
}

} // namespace nightdust
