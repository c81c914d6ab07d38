#pragma once

#include <host/types.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

// The keys of a scene document: every parameter of a Nightdust instance by its name in the file.
namespace nightdust::app {

using host::Int32;

enum class KeyType { Bool, Integer, Real, Color, Choice, Gradient, Mask };

struct ChoiceName {
    std::string_view name;
    Int32 value;
};

struct ParameterKey {
    std::string_view key; // lower-case name in the document
    Int32 id;             // the parameter id; for layer keys the id in layer 0
    KeyType type;
    std::span<const ChoiceName> choices; // for KeyType::Choice
};

// The global keys, in the order a saved document lists them.
std::span<const ParameterKey> globalKeys();
// The layer keys, in the order of the attribute panel.
std::span<const ParameterKey> layerKeys();

const ParameterKey* findGlobalKey(std::string_view key);
const ParameterKey* findLayerKey(std::string_view key);

// The value of a choice name, or nothing when the key has no such choice.
std::optional<Int32> choiceValue(const ParameterKey& key, std::string_view name);
// The name of a choice value, or nothing for a value outside the cycle.
std::optional<std::string_view> choiceName(const ParameterKey& key, Int32 value);
// "star_field, single_star" for error messages.
std::string choiceList(const ParameterKey& key);

} // namespace nightdust::app
