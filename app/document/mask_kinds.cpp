/*
 * Constant tables tie each mask kind's document name to its host shader type and its keys, and the
 * lookups find a kind by name when reading or by shader type when starting from a host shader.
 * Rows are filled by position, so their values must follow the field order of MaskKey and
 * MaskKind, and a row may stop early to take the defaults of the remaining fields. Only the list
 * for messages is built at run time, from the same table.
 */
#include "app/document/mask_kinds.h"

#include <host/masks/builtin_shaders.h>
#include <nightdust/parameters.h>

#include <array>
#include <numbers>

namespace nightdust::app {

namespace {

constexpr std::array<MaskKey, 1> COLOR_KEYS{
    {{"color", "Colour", MaskValue::Color, host::colorshader::COLOR}}};
constexpr std::array<MaskKey, 1> IMAGE_KEYS{{{"file", "File", MaskValue::File, host::imageshader::FILENAME}}};
// In the order of host::noisemask::TYPE_FBM, TYPE_TURBULENCE, TYPE_RIDGED.
constexpr std::array<std::string_view, 3> NOISE_TYPES{"fbm", "turbulence", "ridged"};
// In the order of host::gradientshader::AXIS_U, AXIS_V, AXIS_BAND.
constexpr std::array<std::string_view, 3> AXES{"u", "v", "band"};
// Fills the savedWhenSet position, which comes after choices, so rows without choice names pass {}
// to reach it.
constexpr bool SET = true; // saved only where it differs from a new mask's value
constexpr MaskRule ANY = MaskRule::None;
constexpr MaskUnit DEGREES = MaskUnit::Degrees;
constexpr MaskUnit PLAIN = MaskUnit::Plain;
// Rotations are stored in radians, so their sliders run from -PI to PI, which is -180 to 180 in
// degrees.
constexpr double PI = std::numbers::pi;
// In the order documents have always been saved in.
constexpr std::array<MaskKey, 13> NOISE_KEYS{{
    {"seed", "Seed", MaskValue::Integer, host::noiseshader::SEED},
    {"scale", "Scale", MaskValue::Real, host::noiseshader::SCALE, ANY, {}, false, PLAIN, 0.1, 20.0},
    {"octaves", "Octaves", MaskValue::Integer, host::noiseshader::OCTAVES},
    {"type", "Type", MaskValue::Choice, host::noiseshader::TYPE, ANY, NOISE_TYPES, SET},
    {"contrast", "Contrast", MaskValue::Real, host::noiseshader::CONTRAST, ANY, {}, SET, PLAIN, 0.0, 4.0},
    {"levels", "Levels", MaskValue::Pair, host::noiseshader::LEVELS, MaskRule::Ascending, {}, SET},
    {"gradient", "Colour ramp", MaskValue::Gradient, host::noiseshader::GRADIENT, ANY, {}, SET},
    {"stretch", "Stretch", MaskValue::Pair, host::noiseshader::STRETCH, MaskRule::Positive, {}, SET},
    {"rotate", "Rotate", MaskValue::Real, host::noiseshader::ROTATE, ANY, {}, SET, DEGREES, -PI, PI},
    {"lacunarity", "Lacunarity", MaskValue::Real, host::noiseshader::LACUNARITY, MaskRule::Positive, {}, SET, PLAIN,
     1.0, 4.0},
    {"gain", "Gain", MaskValue::Real, host::noiseshader::GAIN, MaskRule::NotNegative, {}, SET, PLAIN, 0.0, 1.0},
    {"warp", "Warp", MaskValue::Real, host::noiseshader::WARP, MaskRule::NotNegative, {}, SET, PLAIN, 0.0, 2.0},
    {"warp_scale", "Warp Scale", MaskValue::Real, host::noiseshader::WARP_SCALE, MaskRule::Positive, {}, SET, PLAIN,
     0.1, 4.0},
}};
// The center row stops before the slider ends, so both stay 0.0 and the key has no slider.
constexpr std::array<MaskKey, 5> GRADIENT_KEYS{{
    {"axis", "Axis", MaskValue::Axis, host::gradientshader::AXIS, ANY, AXES},
    {"gradient", "Gradient", MaskValue::Gradient, host::gradientshader::GRADIENT},
    {"center", "Center", MaskValue::Pair, host::gradientshader::CENTER, ANY, {}, SET},
    {"width", "Width", MaskValue::Real, host::gradientshader::WIDTH, MaskRule::NotNegative, {}, SET, PLAIN, 0.0, 2.0},
    {"rotate", "Rotate", MaskValue::Real, host::gradientshader::ROTATE, ANY, {}, SET, DEGREES, -PI, PI},
}};

// Each row's span points at one of the arrays above, which must therefore keep static storage. The
// row order is also the order of the schema and of the list in messages.
constexpr std::array<MaskKind, 5> MASK_KINDS{{
    {"color", "Colour", host::shadertype::COLOR, COLOR_KEYS},
    {"image", "Image", host::shadertype::IMAGE, IMAGE_KEYS},
    {"noise", "Noise", host::shadertype::NOISE, NOISE_KEYS},
    {"gradient", "Gradient", host::shadertype::GRADIENT, GRADIENT_KEYS},
    {SHADER_NAME, "Nightdust", SHADER_PLUGIN_ID, {}},
}};

} // namespace

std::span<const MaskKind> maskKinds() {
    return MASK_KINDS;
}

// The match is exact, case included. The result points into the constant table, so it stays valid
// for the whole run and the caller must not free it; it is null when no kind matches.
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

// Built on the first call and shared afterwards. With five kinds, k = 1 to 3 put a comma before
// the name and k = 4, the last, puts " or ".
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
