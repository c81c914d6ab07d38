/*
 * Translates between the names and numbers of a key's choices, and joins the names with commas for
 * error messages; a name or number that matches no choice gives nullopt, and the caller decides
 * whether that is an error.
 */
#include "scene_keys.h"

namespace nightdust::app {

std::optional<Int32> choiceValue(const ParameterKey& key, std::string_view name) {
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

} // namespace nightdust::app
