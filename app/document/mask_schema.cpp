/*
 * The mask table is turned into JSON, one object per kind with its list of keys. For each kind
 * that is not nested, a fresh host shader is made and every key's default is read from it through
 * maskValueToJson, so the defaults have the same form as values in a document. Fields that do not
 * apply to a key are present as null instead of being left out.
 */
#include "app/document/mask_schema.h"

#include "app/document/mask_kinds.h"
#include "app/document/mask_values.h"

#include <host/plugins/shader.h>
#include <nightdust/parameters.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace nightdust::app {

namespace {

// Axis and Choice share one type name, since both offer a list of names. The switch has no
// default, so a compiler can warn when a new MaskValue is not handled.
const char* typeName(MaskValue value) {
    switch (value) {
    case MaskValue::Color:
        return "color";
    case MaskValue::Integer:
        return "integer";
    case MaskValue::Real:
        return "real";
    case MaskValue::Axis:
    case MaskValue::Choice:
        return "choice";
    case MaskValue::Gradient:
        return "gradient";
    case MaskValue::File:
        return "file";
    case MaskValue::Pair:
        break;
    }
    return "pair";
}

// Returns Json rather than text so that MaskRule::None can become null.
Json ruleName(MaskRule rule) {
    switch (rule) {
    case MaskRule::Positive:
        return "positive";
    case MaskRule::NotNegative:
        return "not_negative";
    case MaskRule::Ascending:
        return "ascending";
    case MaskRule::None:
        break;
    }
    return nullptr;
}

// The key's default is what a new mask of the kind holds: the host shader's own, read back the way a
// document is written.
Json keyJson(const MaskKey& key, const host::SettingsContainer& fresh) {
    Json choices = nullptr;
    if (!key.choices.empty()) {
        choices = Json::array();
        for (const std::string_view name : key.choices)
            choices.push_back(std::string(name));
    }
    // Both rules give a minimum of 0, and only the rule name tells whether 0 itself is accepted.
    // Ascending compares the pair's two numbers with each other, so it sets no minimum.
    const bool bounded = key.rule == MaskRule::Positive || key.rule == MaskRule::NotNegative;
    // Keys that name no slider have 0.0 at both ends and fail this test; a noise mask's scale, 0.1
    // to 20, passes.
    const bool slider = key.sliderMax > key.sliderMin;
    return {{"key", std::string(key.name)},
            {"label", std::string(key.label)},
            {"type", typeName(key.value)},
            {"default", maskValueToJson(fresh, key)},
            {"choices", choices},
            {"unit", key.unit == MaskUnit::Degrees ? Json("degrees") : Json(nullptr)},
            {"rule", ruleName(key.rule)},
            {"min", bounded ? Json(0.0) : Json(nullptr)},
            {"slider_min", slider ? Json(key.sliderMin) : Json(nullptr)},
            {"slider_max", slider ? Json(key.sliderMax) : Json(nullptr)}};
}

} // namespace

Json maskSchemaJson() {
    Json kinds = Json::array();
    for (const MaskKind& kind : maskKinds()) {
        // A nested kind is not allocated and gets an empty key list, so the schema does not
        // descend into itself.
        const bool nested = kind.shaderType == SHADER_PLUGIN_ID;
        Json keys = Json::array();
        if (!nested) {
            const std::unique_ptr<host::BaseShader> fresh = host::allocShader(kind.shaderType);
            // One kind that cannot be made fails the whole schema, so the caller never gets a list
            // with a kind missing.
            if (!fresh)
                throw std::runtime_error("the host could not make a " + std::string(kind.name) + " shader");
            for (const MaskKey& key : kind.keys)
                keys.push_back(keyJson(key, fresh->data()));
        }
        kinds.push_back({{"shader", std::string(kind.name)},
                         {"label", std::string(kind.label)},
                         {"nested", nested},
                         {"keys", keys}});
    }
    return kinds;
}

} // namespace nightdust::app
