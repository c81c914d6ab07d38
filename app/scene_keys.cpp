#include "scene_keys.h"

#include <nightdust_ids.h>

#include <array>

namespace nightdust::app {

namespace {

constexpr std::array<ChoiceName, 2> MODE_CHOICES{
    {{"star_field", MODE_STAR_FIELD}, {"single_star", MODE_SINGLE_STAR}}};
constexpr std::array<ChoiceName, 2> COLOR_MODE_CHOICES{
    {{"random", COLOR_MODE_RANDOM}, {"size_dependent", COLOR_MODE_SIZE_DEPENDENT}}};
constexpr std::array<ChoiceName, 3> SHOW_FLARES_CHOICES{
    {{"size_dependent", FLARES_SIZE_DEPENDENT}, {"always", FLARES_ALWAYS}, {"never", FLARES_NEVER}}};
constexpr std::array<ChoiceName, 3> FLARE_TYPE_CHOICES{
    {{"two_crosses", FLARE_TWO_CROSSES}, {"one_cross", FLARE_ONE_CROSS}, {"single", FLARE_SINGLE}}};
constexpr std::array<ChoiceName, 2> ASPECT_MODE_CHOICES{
    {{"custom", ASPECT_MODE_CUSTOM}, {"render_settings", ASPECT_MODE_RENDER_SETTINGS}}};

constexpr std::array<ParameterKey, 8> GLOBAL_KEYS{{
    {"background_gradient", BACKGROUND_GRADIENT, KeyType::Gradient, {}},
    {"material_switch", MATERIAL_SWITCH, KeyType::Bool, {}},
    {"aspect_mode", ASPECT_MODE, KeyType::Choice, ASPECT_MODE_CHOICES},
    {"aspect_ratio", ASPECT_RATIO, KeyType::Real, {}},
    {"grade_brightness", GRADE_BRIGHTNESS, KeyType::Real, {}},
    {"grade_contrast", GRADE_CONTRAST, KeyType::Real, {}},
    {"grade_saturation", GRADE_SATURATION, KeyType::Real, {}},
    {"grade_gamma", GRADE_GAMMA, KeyType::Real, {}},
}};

constexpr std::array<ParameterKey, 25> LAYER_KEYS{{
    {"use", LAYER_USE, KeyType::Bool, {}},
    {"mode", LAYER_MODE, KeyType::Choice, MODE_CHOICES},
    {"density", LAYER_DENSITY, KeyType::Real, {}},
    {"seed", LAYER_SEED, KeyType::Real, {}},
    {"scale", LAYER_SCALE, KeyType::Real, {}},
    {"no_size_variation", LAYER_NO_SIZE_VARIATION, KeyType::Bool, {}},
    {"mask", LAYER_MASK, KeyType::Mask, {}},
    {"rotate", LAYER_ROTATE, KeyType::Real, {}},
    {"star_size", LAYER_STAR_SIZE, KeyType::Real, {}},
    {"star_x", LAYER_STAR_X, KeyType::Real, {}},
    {"star_y", LAYER_STAR_Y, KeyType::Real, {}},
    {"sunspots_extent", LAYER_SUNSPOTS_EXTENT, KeyType::Real, {}},
    {"sunspots_scale", LAYER_SUNSPOTS_SCALE, KeyType::Real, {}},
    {"sunspots_seed", LAYER_SUNSPOTS_SEED, KeyType::Integer, {}},
    {"color_mode", LAYER_COLOR_MODE, KeyType::Choice, COLOR_MODE_CHOICES},
    {"color_gradient", LAYER_COLOR_GRADIENT, KeyType::Gradient, {}},
    {"color", LAYER_COLOR, KeyType::Color, {}},
    {"hue_shift", LAYER_HUE_SHIFT, KeyType::Real, {}},
    {"brightness", LAYER_BRIGHTNESS, KeyType::Real, {}},
    {"glow", LAYER_GLOW, KeyType::Real, {}},
    {"show_flares", LAYER_SHOW_FLARES, KeyType::Choice, SHOW_FLARES_CHOICES},
    {"flare_type", LAYER_FLARE_TYPE, KeyType::Choice, FLARE_TYPE_CHOICES},
    {"flare_width", LAYER_FLARE_WIDTH, KeyType::Real, {}},
    {"flare_length", LAYER_FLARE_LENGTH, KeyType::Real, {}},
    {"flare_rotation", LAYER_FLARE_ROTATION, KeyType::Real, {}},
}};

const ParameterKey* findIn(std::span<const ParameterKey> keys, std::string_view key) {
    for (const ParameterKey& k : keys)
        if (k.key == key)
            return &k;
    return nullptr;
}

} // namespace

std::span<const ParameterKey> globalKeys() {
    return GLOBAL_KEYS;
}

std::span<const ParameterKey> layerKeys() {
    return LAYER_KEYS;
}

const ParameterKey* findGlobalKey(std::string_view key) {
    return findIn(GLOBAL_KEYS, key);
}

const ParameterKey* findLayerKey(std::string_view key) {
    return findIn(LAYER_KEYS, key);
}

std::optional<Int32> choiceValue(const ParameterKey& key, std::string_view name) {
    for (const ChoiceName& c : key.choices)
        if (c.name == name)
            return c.value;
    return std::nullopt;
}

std::optional<std::string_view> choiceName(const ParameterKey& key, Int32 value) {
    for (const ChoiceName& c : key.choices)
        if (c.value == value)
            return c.name;
    return std::nullopt;
}

std::string choiceList(const ParameterKey& key) {
    std::string list;
    for (const ChoiceName& c : key.choices) {
        if (!list.empty())
            list += ", ";
        list += c.name;
    }
    return list;
}

} // namespace nightdust::app
