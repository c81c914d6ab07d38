/*
 * Turns the words of a layer command into a LayerChange and applies that change to a scene. The
 * words are checked for form alone; changeLayers then holds the numbers against the scene's own
 * layer count before it edits a layer. The edit is made on the "layers" list of the scene's JSON,
 * and the scene returned is a new one loaded from that JSON, so the loader's checks apply to the
 * result.
 */
#include "app/document/layer_order.h"

#include "app/document/document_shape.h"
#include "app/document/panel_buttons.h"
#include "app/document/scene_document.h"
#include "app/system/app_errors.h"

#include <charconv>

namespace nightdust::app {

namespace {

const char* wordsOf(LayerAction action) {
    switch (action) {
    case LayerAction::Move:
        return "move FROM TO";
    case LayerAction::Duplicate:
        return "duplicate N";
    case LayerAction::Remove:
        return "remove N";
    // Leaves the switch for the return after it, so the function ends in a return whatever value
    // it is given.
    case LayerAction::Insert:
        break;
    }
    return "insert N";
}

// Needs a count of at least 1, as 0 would wrap round in the subtraction; changeLayers passes the
// extra layers plus one.
std::string rangeText(std::size_t count) {
    return "the document has layers 0 to " + std::to_string(count - 1);
}

} // namespace

std::size_t layerNumberWord(const std::string& text, const std::string& action, const char* name) {
    // from_chars stops at the first character it cannot use and still succeeds, so "3x" would read
    // as 3. Testing for digits first refuses that, and signs and spaces too; what can still fail
    // below is a number too big for size_t.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError("layer " + action + ": " + name + " '" + text +
                         "' is not a layer number (a whole decimal number, 0 for the first layer)");
    std::size_t number = 0;
    const std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), number);
    if (read.ec != std::errc())
        throw UsageError("layer " + action + ": " + name + " " + text +
                         " is too large for a layer number (a document holds at most " +
                         std::to_string(MAX_DOCUMENT_LAYERS) + " layers)");
    return number;
}

std::optional<LayerAction> layerActionNamed(std::string_view name) {
    if (name == "move")
        return LayerAction::Move;
    if (name == "duplicate")
        return LayerAction::Duplicate;
    if (name == "remove")
        return LayerAction::Remove;
    if (name == "insert")
        return LayerAction::Insert;
    return std::nullopt;
}

LayerChange layerChangeFromWords(const std::string& action, const std::vector<std::string>& numbers) {
    const std::optional<LayerAction> named = layerActionNamed(action);
    if (!named)
        throw UsageError("layer: unknown action '" + action +
                         "' (expected move, duplicate, remove or insert)");
    LayerChange change;
    change.action = *named;
    const std::size_t expected = change.action == LayerAction::Move ? 2 : 1;
    // Also guards the indexing below: past this test numbers[0] exists, and for a move numbers[1]
    // as well.
    if (numbers.size() != expected)
        throw UsageError("layer " + action + ": expected " + wordsOf(change.action) + ", " +
                         (expected == 2 ? "two layer numbers" : "one layer number") + "; got " +
                         std::to_string(numbers.size()));
    change.index = layerNumberWord(numbers[0], action, change.action == LayerAction::Move ? "FROM" : "N");
    if (change.action == LayerAction::Move)
        change.to = layerNumberWord(numbers[1], action, "TO");
    return change;
}

Scene changeLayers(Scene& scene, const std::string& shownName, const LayerChange& change) {
    const std::size_t count = static_cast<std::size_t>(extraLayerCount(scene.shader())) + 1;
    const ValuePlace layers{shownName, "layers"};
    if (change.action == LayerAction::Insert) {
        // An insert may name the place just past the last layer, unlike the other actions: with 3
        // layers, 3 is accepted and 4 refused.
        if (change.index > count)
            layers.index(change.index)
                .fail("no place for a new layer: it goes at 0 to " + std::to_string(count) + " (" +
                      std::to_string(count) + " appends)");
    } else if (change.index >= count) {
        layers.index(change.index).fail("no such layer: " + rangeText(count));
    }
    // `to` is a place in the finished list, which a move leaves at the same length, so with 3
    // layers the last place is 2.
    if (change.action == LayerAction::Move && change.to >= count)
        layers.index(change.to).fail("no such place for layer " + std::to_string(change.index) + ": " +
                                     rangeText(count));
    if (change.action == LayerAction::Remove && count == 1)
        layers.index(change.index).fail("cannot remove it: the document has only one layer");

    // A new layer is the one add-layer appends, with the first values the plug-in gives it there.
    if (change.action == LayerAction::Insert)
        pressPanelButton(scene, shownName, "add-layer");
    // Taken after the button press, so for an insert the list already ends with the new layer.
    Json document = sceneToJson(scene);
    Json& list = document["layers"];
    // Works out the iterator afresh at each call, since an erase or insert makes earlier ones
    // invalid.
    const auto at = [&list](std::size_t i) { return list.begin() + static_cast<std::ptrdiff_t>(i); };
    switch (change.action) {
    case LayerAction::Move: {
        // No adjustment of `to` is needed once the layer is out: moving 0 to 2 in A B C D leaves B
        // C D, and inserting at 2 gives B C A D. For the last place, `to` equals the shortened
        // list's size and the insert appends.
        Json moved = std::move(list[change.index]);
        list.erase(at(change.index));
        list.insert(at(change.to), std::move(moved));
        break;
    }
    case LayerAction::Duplicate: {
        Json copy = list[change.index];
        list.insert(at(change.index + 1), std::move(copy));
        break;
    }
    case LayerAction::Remove:
        list.erase(at(change.index));
        break;
    case LayerAction::Insert: {
        // Takes the new layer off the end, which brings the list back to `count` layers, so an
        // index equal to `count` is again the end.
        Json added = std::move(list.back());
        list.erase(list.end() - 1);
        // A key is replaced whole, not merged: an object in the preset takes the place of the new
        // layer's object, including parts the preset leaves out.
        if (change.layer)
            for (const auto& [key, value] : change.layer->items())
                added[key] = value;
        list.insert(at(change.index), std::move(added));
        break;
    }
    }
    // Loaded as a document is, so that what it holds is checked (a duplicate may pass the layer limit).
    Scene changed = loadSceneJson(document, shownName, scene.folder, MissingImages::Kept);
    changed.warnings.clear(); // those of its mask images were shown when the document was opened
    describeBeforeSaving(changed, shownName);
    return changed;
}

} // namespace nightdust::app
