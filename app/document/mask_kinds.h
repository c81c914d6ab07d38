#pragma once

#include <host/core/types.h>

#include <span>
#include <string>
#include <string_view>

// The kinds of mask a scene document can link to a star layer: each kind's name in the document, the
// host shader it makes, and its keys with the setting each one fills. Loading and saving both loop over
// this table. Keys a document leaves out keep the host shader's own defaults.
namespace nightdust::app {

// Axis: "u", "v" or "band". Choice: one of the key's names, or its number. Pair: [a, b], two reals.
enum class MaskValue { Color, Integer, Real, Axis, Gradient, File, Choice, Pair };

// What a number must satisfy besides its type; a document that breaks it is refused.
enum class MaskRule {
    None,
    Positive,    // above 0 (each of a pair)
    NotNegative, // at least 0
    Ascending,   // a pair [low, high] with low at most high
};

struct MaskKey {
    std::string_view name;
    MaskValue value;
    host::Int32 id; // the setting in the mask shader's container; a pair fills id and id + 1
    MaskRule rule = MaskRule::None;
    std::span<const std::string_view> choices = {}; // a choice's names, for its values 0, 1, ...
    // Saved only where it differs from a new mask's value: keys added after documents were already
    // written, so that those documents save byte for byte as before.
    bool savedWhenSet = false;
};

struct MaskKind {
    std::string_view name;
    host::Int32 shaderType;
    std::span<const MaskKey> keys; // none for a nested Nightdust, whose keys are an instance's
};

std::span<const MaskKind> maskKinds();
const MaskKind* findMaskKind(std::string_view name);
const MaskKind* findMaskKind(host::Int32 shaderType);
// "color, image, noise, gradient or nightdust", for messages.
const std::string& maskKindList();

} // namespace nightdust::app
