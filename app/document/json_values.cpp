#include "app/document/json_values.h"

#include "app/system/app_errors.h"

#include <cmath>
#include <limits>

namespace nightdust::app {

namespace {

const char* typeName(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return "true or false";
    case Json::value_t::string:
        return "a text";
    case Json::value_t::array:
        return "a list";
    case Json::value_t::object:
        return "an object";
    default:
        return "a number";
    }
}

} // namespace

void ValuePlace::fail(const std::string& what) const {
    throw InputError(file + ": " + (path.empty() ? std::string("top level") : path) + ": " + what);
}

void ValuePlace::failForMemory(const std::string& what) const {
    throw OutOfMemoryError(file + ": " + (path.empty() ? std::string("top level") : path) + ": " + what);
}

const Json& expectObject(const Json& value, const ValuePlace& place) {
    if (!value.is_object())
        place.fail(std::string("expected an object, found ") + typeName(value));
    return value;
}

bool readBool(const Json& value, const ValuePlace& place) {
    if (!value.is_boolean())
        place.fail(std::string("expected true or false, found ") + typeName(value));
    return value.get<bool>();
}

double readReal(const Json& value, const ValuePlace& place) {
    if (!value.is_number())
        place.fail(std::string("expected a number, found ") + typeName(value));
    const double real = value.get<double>();
    if (!std::isfinite(real))
        place.fail("expected a finite number");
    return real;
}

host::Int32 readInt32(const Json& value, const ValuePlace& place) {
    constexpr double low = std::numeric_limits<host::Int32>::min();
    constexpr double high = std::numeric_limits<host::Int32>::max();
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            const auto u = value.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(high))
                place.fail("expected an integer from -2147483648 to 2147483647");
            return static_cast<host::Int32>(u);
        }
        const auto i = value.get<std::int64_t>();
        if (i < low || i > high)
            place.fail("expected an integer from -2147483648 to 2147483647");
        return static_cast<host::Int32>(i);
    }
    if (value.is_number_float()) {
        const double real = value.get<double>();
        if (!std::isfinite(real) || real != std::floor(real))
            place.fail("expected a whole number");
        if (real < low || real > high)
            place.fail("expected an integer from -2147483648 to 2147483647");
        return static_cast<host::Int32>(real);
    }
    place.fail(std::string("expected a whole number, found ") + typeName(value));
}

host::Color readColor(const Json& value, const ValuePlace& place) {
    if (!value.is_array() || value.size() != 3)
        place.fail("expected a colour [r, g, b]");
    return host::Color{readReal(value[0], place.index(0)), readReal(value[1], place.index(1)),
                       readReal(value[2], place.index(2))};
}

std::vector<host::GradientKnot> readKnots(const Json& value, const ValuePlace& place) {
    if (!value.is_array())
        place.fail(std::string("expected a list of gradient knots, found ") + typeName(value));
    std::vector<host::GradientKnot> knots;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const ValuePlace knotPlace = place.index(i);
        const Json& knot = expectObject(value[i], knotPlace);
        host::GradientKnot k;
        bool hasPosition = false;
        bool hasColor = false;
        for (const auto& [name, field] : knot.items()) {
            const ValuePlace fieldPlace = knotPlace.key(name);
            if (name == "position") {
                k.position = readReal(field, fieldPlace);
                hasPosition = true;
            } else if (name == "color") {
                k.color = readColor(field, fieldPlace);
                hasColor = true;
            } else if (name == "brightness") {
                k.brightness = readReal(field, fieldPlace);
            } else if (name == "bias") {
                k.bias = readReal(field, fieldPlace);
            } else if (name == "interpolation") {
                k.interpolation = readInt32(field, fieldPlace);
            } else {
                fieldPlace.fail("unknown key (a knot has position, color, brightness, bias, interpolation)");
            }
        }
        if (!hasPosition)
            knotPlace.fail("a gradient knot needs a \"position\"");
        if (!hasColor)
            knotPlace.fail("a gradient knot needs a \"color\"");
        knots.push_back(k);
    }
    return knots;
}

Json colorToJson(const host::Color& color) {
    return Json::array({color.r, color.g, color.b});
}

Json knotsToJson(const std::vector<host::GradientKnot>& knots) {
    Json list = Json::array();
    for (const host::GradientKnot& k : knots) {
        Json knot = Json::object();
        knot["position"] = k.position;
        knot["color"] = colorToJson(k.color);
        knot["brightness"] = k.brightness;
        knot["bias"] = k.bias;
        knot["interpolation"] = k.interpolation;
        list.push_back(std::move(knot));
    }
    return list;
}

} // namespace nightdust::app
