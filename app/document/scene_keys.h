#pragma once

#include <nightdust/parameters.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The keys of a scene document: every parameter of a Nightdust instance by its name in the file, as the
// module's parameter tables give them.
namespace nightdust::app {

using ParameterKey = nightdust::Parameter;
using KeyType = nightdust::ParameterType;

// The global keys, in the order a saved document lists them.
constexpr std::span<const ParameterKey> globalKeys() {
    return globalParameters();
}
// The layer keys, in the order of the attribute panel.
constexpr std::span<const ParameterKey> layerKeys() {
    return layerParameters();
}

inline const ParameterKey* findGlobalKey(std::string_view key) {
    return findParameter(globalKeys(), key);
}
inline const ParameterKey* findLayerKey(std::string_view key) {
    return findParameter(layerKeys(), key);
}

// The value of a choice name, or nothing when the key has no such choice.
std::optional<Int32> choiceValue(const ParameterKey& key, std::string_view name);
// The name of a choice value, or nothing for a value outside the cycle.
std::optional<std::string_view> choiceName(const ParameterKey& key, Int32 value);
// "star_field, single_star" for error messages.
std::string choiceList(const ParameterKey& key);
// "0 star_field, 1 single_star" for error messages about a choice's integer.
std::string choiceNumberList(const ParameterKey& key);

// The names, for suggestions.
std::vector<std::string_view> globalKeyNames();
std::vector<std::string_view> layerKeyNames();
std::vector<std::string_view> choiceNames(const ParameterKey& key);

} // namespace nightdust::app
