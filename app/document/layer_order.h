#pragma once

#include "app/document/json_values.h"
#include "app/document/scene.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Layers moved, copied, removed and inserted anywhere in the list. The plug-in itself only appends a
// layer and removes the last, so each change is made on the document as a save writes it (every key of
// every layer explicit), which is then loaded as any document is: checked whole, and each layer keeps
// its meaning at its new place.
namespace nightdust::app {

enum class LayerAction { Move, Duplicate, Remove, Insert };

struct LayerChange {
    LayerAction action = LayerAction::Move;
    std::size_t index = 0; // the layer moved, copied or removed, or where the new one goes
    std::size_t to = 0;    // move only: where the layer ends
    // Insert only: keys of a preset's layer, each in place of the new layer's value.
    std::optional<Json> layer;
};

// "move", "duplicate", "remove" or "insert".
std::optional<LayerAction> layerActionNamed(std::string_view name);
// A layer number the command line gives `action` as its argument `name` (N, FROM, TO): a whole decimal
// number, else UsageError. One beyond the document's layers is refused once it is read.
std::size_t layerNumberWord(const std::string& text, const std::string& action, const char* name);
// The change the command line's words give: "move" with FROM and TO, the others with N. Throws
// UsageError for a wrong count of numbers or one that is not a whole decimal number.
LayerChange layerChangeFromWords(const std::string& action, const std::vector<std::string>& numbers);

// The scene with its layers changed: a moved layer ends at `to` and the others keep their order; a
// duplicate goes right after its layer; an inserted layer holds what add-layer gives a new layer, with
// the keys of `change.layer` over them. A
// layer number out of range, or the removal of the only layer, is refused with an InputError naming
// `shownName` and the layer. `scene` may have been changed by then (an insert presses add-layer on it),
// so it must not be saved whether or not this succeeds.
Scene changeLayers(Scene& scene, const std::string& shownName, const LayerChange& change);

} // namespace nightdust::app
