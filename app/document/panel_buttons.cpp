/*
 * A button name from a command is turned into a press on the scene's shader. The press is checked
 * in order: the name must be known, the button enabled, and the number of extra layers changed as
 * expected. Adding or removing a layer then ends with a panel request, so a press that returns
 * normally leaves an instance ready to save.
 */
#include "app/document/panel_buttons.h"

#include "app/system/app_errors.h"

#include <nightdust/parameters.h>

namespace nightdust::app {

std::optional<host::Int32> panelButtonId(const std::string& name) {
    if (name == "about")
        return ABOUT;
    if (name == "add-layer")
        return ADD_LAYER;
    if (name == "remove-layer")
        return REMOVE_LAYER;
    return std::nullopt;
}

void pressPanelButton(Scene& scene, const std::string& shownName, const std::string& name) {
    const std::optional<host::Int32> id = panelButtonId(name);
    if (!id)
        throw InputError(shownName + ": " + name + ": no such button (about, add-layer or remove-layer)");
    const host::Int32 button = *id;
    if (!scene.shader().getEnabling(host::DescID::oneLevel(button, host::datatype::BUTTON)))
        throw InputError(
            shownName + ": " + name + " is disabled" +
            (button == REMOVE_LAYER ? std::string(": the document has no extra layer") : std::string()));
    // Must be read before the press, as the comparison afterwards is the only sign that it worked.
    const host::Int32 layersBefore = extraLayerCount(scene.shader());
    pressButton(scene.shader(), button);
    if (button == ABOUT) // the about box shows a text and changes nothing
        return;
    // Only the add and remove buttons get this far, so the expected change is +1 or -1: from 2
    // extra layers, adding must give 3 and removing 1.
    if (extraLayerCount(scene.shader()) != layersBefore + (button == ADD_LAYER ? 1 : -1))
        throw OutOfMemoryError(shownName + ": not enough memory: the plug-in could not " +
                               (button == ADD_LAYER ? "add a layer" : "remove the layer") +
                               "; the document is as it was");
    describeBeforeSaving(scene, shownName);
}

void describeBeforeSaving(Scene& scene, const std::string& shownName) {
    if (!describePanel(scene.shader()))
        throw OutOfMemoryError(shownName +
                               ": not enough memory: the plug-in could not build its attribute panel; the "
                               "document is as it was");
}

} // namespace nightdust::app
