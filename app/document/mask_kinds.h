#pragma once

#include <host/core/types.h>

#include <span>
#include <string>
#include <string_view>

// The kinds of mask a scene document can link to a star layer: each kind's name in the document, the
// host shader it makes, and its keys with the setting each one fills. Loading and saving both loop over
// this table, and the editor's mask picker is built from it (mask_schema.h). Keys a document leaves out
// keep the host shader's own defaults.
namespace nightdust::app {

// Axis: one of its names ("u", "v", "band"), not a number. Choice: one of the key's names, or its
// number. Pair: [a, b], two reals.
enum class MaskValue { Color, Integer, Real, Axis, Gradient, File, Choice, Pair };

// How the editor shows a real: as stored, or an angle stored in radians shown in degrees.
enum class MaskUnit { Plain, Degrees };

// What a number must satisfy besides its type; a document that breaks it is refused.
enum class MaskRule {
    None,
    Positive,    // above 0 (each of a pair)
    NotNegative, // at least 0
    Ascending,   // a pair [low, high] with low at most high
};

struct MaskKey {
    std::string_view name;
    std::string_view label; // as the editor shows it
    MaskValue value;
    host::Int32 id; // the setting in the mask shader's container; a pair fills id and id + 1
    MaskRule rule = MaskRule::None;
    std::span<const std::string_view> choices = {}; // a choice's or an axis's names, for its values 0, 1, ...
    // Saved only where it differs from a new mask's value: keys added after documents were already
    // written, so that those documents save byte for byte as before.
    bool savedWhenSet = false;
    MaskUnit unit = MaskUnit::Plain;
    // The editor's slider for a real, in stored units: the values most masks use (a document may hold
    // any the rule allows). Equal ends: no slider.
    double sliderMin = 0.0;
    double sliderMax = 0.0;
};

struct MaskKind {
    std::string_view name;
    std::string_view label; // as the editor shows it
    host::Int32 shaderType;
    std::span<const MaskKey> keys; // none for a nested Nightdust, whose keys are an instance's
};

std::span<const MaskKind> maskKinds();
const MaskKind* findMaskKind(std::string_view name);
const MaskKind* findMaskKind(host::Int32 shaderType);
// "color, image, noise, gradient or nightdust", for messages.
const std::string& maskKindList();

} // namespace nightdust::app
