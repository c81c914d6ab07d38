#include "app/document/mask_kinds.h"

#include <host/masks/builtin_shaders.h>
#include <nightdust/parameters.h>

#include <array>

namespace nightdust::app {

namespace {

constexpr std::array<MaskKey, 1> COLOR_KEYS{{{"color", MaskValue::Color, host::colorshader::COLOR}}};
constexpr std::array<MaskKey, 1> IMAGE_KEYS{{{"file", MaskValue::File, host::imageshader::FILENAME}}};
// In the order of host::noisemask::TYPE_FBM, TYPE_TURBULENCE, TYPE_RIDGED.
constexpr std::array<std::string_view, 3> NOISE_TYPES{"fbm", "turbulence", "ridged"};
constexpr bool SET = true; // saved only where it differs from a new mask's value
constexpr std::array<MaskKey, 13> NOISE_KEYS{{
    {"seed", MaskValue::Integer, host::noiseshader::SEED},
    {"scale", MaskValue::Real, host::noiseshader::SCALE},
    {"octaves", MaskValue::Integer, host::noiseshader::OCTAVES},
    {"type", MaskValue::Choice, host::noiseshader::TYPE, MaskRule::None, NOISE_TYPES, SET},
    {"contrast", MaskValue::Real, host::noiseshader::CONTRAST, MaskRule::None, {}, SET},
    {"levels", MaskValue::Pair, host::noiseshader::LEVELS, MaskRule::Ascending, {}, SET},
    {"gradient", MaskValue::Gradient, host::noiseshader::GRADIENT, MaskRule::None, {}, SET},
    {"stretch", MaskValue::Pair, host::noiseshader::STRETCH, MaskRule::Positive, {}, SET},
    {"rotate", MaskValue::Real, host::noiseshader::ROTATE, MaskRule::None, {}, SET},
    {"lacunarity", MaskValue::Real, host::noiseshader::LACUNARITY, MaskRule::Positive, {}, SET},
    {"gain", MaskValue::Real, host::noiseshader::GAIN, MaskRule::NotNegative, {}, SET},
    {"warp", MaskValue::Real, host::noiseshader::WARP, MaskRule::NotNegative, {}, SET},
    {"warp_scale", MaskValue::Real, host::noiseshader::WARP_SCALE, MaskRule::Positive, {}, SET},
}};
constexpr std::array<MaskKey, 5> GRADIENT_KEYS{{
    {"axis", MaskValue::Axis, host::gradientshader::AXIS},
    {"gradient", MaskValue::Gradient, host::gradientshader::GRADIENT},
    {"center", MaskValue::Pair, host::gradientshader::CENTER, MaskRule::None, {}, SET},
    {"width", MaskValue::Real, host::gradientshader::WIDTH, MaskRule::NotNegative, {}, SET},
    {"rotate", MaskValue::Real, host::gradientshader::ROTATE, MaskRule::None, {}, SET},
}};

constexpr std::array<MaskKind, 5> MASK_KINDS{{
    {"color", host::shadertype::COLOR, COLOR_KEYS},
    {"image", host::shadertype::IMAGE, IMAGE_KEYS},
    {"noise", host::shadertype::NOISE, NOISE_KEYS},
    {"gradient", host::shadertype::GRADIENT, GRADIENT_KEYS},
    {SHADER_NAME, SHADER_PLUGIN_ID, {}},
}};

} // namespace

std::span<const MaskKind> maskKinds() {
    return MASK_KINDS;
}

const MaskKind* findMaskKind(std::string_view name) {
    for (const MaskKind& kind : MASK_KINDS)
        if (kind.name == name)
            return &kind;
    return nullptr;
}

const MaskKind* findMaskKind(host::Int32 shaderType) {
    for (const MaskKind& kind : MASK_KINDS)
        if (kind.shaderType == shaderType)
            return &kind;
    return nullptr;
}

const std::string& maskKindList() {
    static const std::string list = [] {
        std::string text;
        for (std::size_t k = 0; k < MASK_KINDS.size(); ++k) {
            if (k > 0)
                text += k + 1 == MASK_KINDS.size() ? " or " : ", ";
            text += MASK_KINDS[k].name;
        }
        return text;
    }();
    return list;
}

} // namespace nightdust::app
