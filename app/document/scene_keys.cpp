/*
 * Translates between choice names and their stored numbers, and lists names for error messages and
 * suggestions, all by reading the module's parameter tables.
 */
#include "app/document/scene_keys.h"

namespace nightdust::app {

std::optional<Int32> choiceValue(const ParameterKey& key, std::string_view name) {
    // An unknown name gives nothing instead of a default, so the caller can report it.
    if (const Choice* choice = findChoice(key, name))
        return choice->value;
    return std::nullopt;
}

std::optional<std::string_view> choiceName(const ParameterKey& key, Int32 value) {
    if (const Choice* choice = findChoice(key, value))
        return choice->key;
    return std::nullopt;
}

std::string choiceList(const ParameterKey& key) {
    std::string list;
    for (const Choice& c : key.choices) {
        if (!list.empty())
            list += ", ";
        list += c.key;
    }
    return list;
}

std::string choiceNumberList(const ParameterKey& key) {
    std::string list;
    for (const Choice& c : key.choices) {
        if (!list.empty())
            list += ", ";
        // Number first, then name, joined by commas: choices 0 and 1 become "0 star_field, 1
        // single_star".
        list += std::to_string(c.value) + " " + std::string(c.key);
    }
    return list;
}

namespace {
// The result holds views, not copies, so it is usable only while the tables' text exists.
std::vector<std::string_view> keyNames(std::span<const ParameterKey> keys) {
    std::vector<std::string_view> names;
    for (const ParameterKey& k : keys)
        names.push_back(k.key);
    return names;
}
} // namespace

std::vector<std::string_view> globalKeyNames() {
    return keyNames(globalKeys());
}
std::vector<std::string_view> layerKeyNames() {
    return keyNames(layerKeys());
}
std::vector<std::string_view> choiceNames(const ParameterKey& key) {
    std::vector<std::string_view> names;
    for (const Choice& c : key.choices)
        names.push_back(c.key);
    return names;
}

} // namespace nightdust::app
