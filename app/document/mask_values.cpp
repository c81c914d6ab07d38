/*
 * JSON values are converted to mask settings and back, as each MaskKey describes. The readers
 * check the JSON's shape first, then the key's rule or choices, and report a problem through the
 * ValuePlace they are given. Choice and axis names are stored as their index in the key's choices,
 * and maskValueToJson uses the same index to get the name back. holdsNewMaskValue compares raw
 * settings with those of a freshly made shader.
 */
#include "app/document/mask_values.h"

#include <host/masks/builtin_shaders.h>
#include <host/nodes/gradient.h>
#include <host/plugins/shader.h>

#include <string>

namespace nightdust::app {

namespace {

// Judges one number at a time, so None and Ascending pass here; readMaskPair checks the order of a
// pair itself.
void checkRule(MaskRule rule, double value, const ValuePlace& place) {
    if (rule == MaskRule::Positive && !(value > 0.0))
        place.fail("expected a number above 0");
    if (rule == MaskRule::NotNegative && value < 0.0)
        place.fail("expected a number of at least 0");
}

// For the noise types this gives "fbm, turbulence or ridged".
std::string choiceList(const MaskKey& key) {
    std::string text;
    for (std::size_t i = 0; i < key.choices.size(); ++i) {
        if (i > 0)
            text += i + 1 == key.choices.size() ? " or " : ", ";
        text += key.choices[i];
    }
    return text;
}

// Two unset settings are equal, but a set one differs from an unset one whatever it holds. When
// either pointer is null, x == y is true only if both are.
bool sameValue(const host::SettingsContainer& a, const host::SettingsContainer& b, host::Int32 id) {
    const host::Value* x = a.find(id);
    const host::Value* y = b.find(id);
    return x == nullptr || y == nullptr ? x == y : *x == *y;
}

} // namespace

double readMaskReal(const MaskKey& key, const Json& value, const ValuePlace& place) {
    const double real = readReal(value, place);
    checkRule(key.rule, real, place);
    return real;
}

std::pair<double, double> readMaskPair(const MaskKey& key, const Json& value, const ValuePlace& place) {
    if (!value.is_array() || value.size() != 2)
        place.fail(key.rule == MaskRule::Ascending ? "expected [low, high], two numbers"
                                                   : "expected a list of two numbers");
    const double first = readReal(value[0], place.index(0));
    const double second = readReal(value[1], place.index(1));
    // Equal ends pass: [0.5, 0.5] is accepted and [0.8, 0.2] is refused as a whole. The rule
    // checks below name the single element instead, so a stretch of [1, 0] is refused at index 1.
    if (key.rule == MaskRule::Ascending && first > second)
        place.fail("expected [low, high] with low at most high");
    checkRule(key.rule, first, place.index(0));
    checkRule(key.rule, second, place.index(1));
    return {first, second};
}

host::Int32 readMaskChoice(const MaskKey& key, const Json& value, const ValuePlace& place) {
    if (value.is_string()) {
        const std::string name = value.get<std::string>();
        // Done before the lookup because an unknown name is repeated in the error message.
        refuseControlCharacters(name, place);
        for (std::size_t i = 0; i < key.choices.size(); ++i)
            if (key.choices[i] == name)
                return static_cast<host::Int32>(i);
        place.fail("unknown " + std::string(key.name) + " '" + name + "' (expected " + choiceList(key) + ")");
    }
    if (!value.is_number())
        place.fail("expected " + choiceList(key) + " or its number");
    const host::Int32 number = readInt32(value, place);
    // With three choices, 2 is accepted and gives the same result as "ridged", while 3 is refused
    // with the range 0 to 2.
    if (number < 0 || static_cast<std::size_t>(number) >= key.choices.size())
        place.fail("no " + std::string(key.name) + " has the number " + std::to_string(number) +
                   " (expected " + choiceList(key) + ", or 0 to " + std::to_string(key.choices.size() - 1) +
                   ")");
    return number;
}

// The list of expected names grows while the loop searches, so it is complete exactly when nothing
// matched. Nothing is returned after the loop, so this relies on fail not coming back.
host::Int32 readMaskAxis(const MaskKey& key, const Json& value, const ValuePlace& place) {
    std::string expected;
    for (std::size_t i = 0; i < key.choices.size(); ++i) {
        if (value == key.choices[i])
            return static_cast<host::Int32>(i);
        if (i > 0)
            expected += i + 1 == key.choices.size() ? " or " : ", ";
        expected += '"';
        expected += key.choices[i];
        expected += '"';
    }
    place.fail("expected " + expected);
}

Json maskValueToJson(const host::SettingsContainer& data, const MaskKey& key) {
    // A stored number outside the choices is written as the number itself, so the table is not
    // indexed out of bounds.
    const auto nameOf = [&key](host::Int32 value) -> Json {
        if (value >= 0 && static_cast<std::size_t>(value) < key.choices.size())
            return std::string(key.choices[static_cast<std::size_t>(value)]);
        return value;
    };
    switch (key.value) {
    case MaskValue::Color:
        return colorToJson(data.getColor(key.id));
    case MaskValue::Integer:
        return data.getInt32(key.id);
    case MaskValue::Real:
        return data.getReal(key.id);
    case MaskValue::Axis:
        // An axis that was never set reads as AXIS_V and is written as "v".
        return nameOf(data.getInt32(key.id, host::gradientshader::AXIS_V));
    case MaskValue::Choice:
        return nameOf(data.getInt32(key.id));
    case MaskValue::Pair:
        return Json::array({data.getReal(key.id), data.getReal(key.id + 1)});
    case MaskValue::Gradient: {
        // The cast gives null when the setting holds no gradient, and the key is then written as
        // null.
        const auto* gradient =
            dynamic_cast<const host::Gradient*>(data.getCustomData(key.id, host::CUSTOMDATATYPE_GRADIENT));
        return gradient ? knotsToJson(gradient->knots()) : Json(nullptr);
    }
    case MaskValue::File:
        return data.getString(key.id);
    }
    return nullptr;
}

// Makes a new shader of the mask's type on each call to compare with. A pair takes two settings,
// id and id + 1, and both must match.
bool holdsNewMaskValue(const host::Node& mask, const MaskKey& key) {
    const std::unique_ptr<host::BaseShader> fresh = host::allocShader(mask.typeId());
    if (!fresh)
        return false; // cannot tell: keep the value
    if (!sameValue(mask.data(), fresh->data(), key.id))
        return false;
    return key.value != MaskValue::Pair || sameValue(mask.data(), fresh->data(), key.id + 1);
}

} // namespace nightdust::app
