#pragma once

#include "app/document/scene.h"

#include <optional>
#include <string>

// The attribute panel's buttons as the commands and the editor press them, with the same checks and
// messages.
namespace nightdust::app {

// A button by the name commands give it: "about", "add-layer" or "remove-layer".
std::optional<host::Int32> panelButtonId(const std::string& name);

// Presses a button as the host does. A disabled button (remove-layer without extra layers) is refused,
// and so is a press the plug-in could not carry out: it reports no failure from a button, the layer
// count shows it. After add-layer or remove-layer the panel is requested, so the instance can be saved.
// Throws InputError naming `shownName`; the instance may then be half-changed and must not be saved.
void pressPanelButton(Scene& scene, const std::string& shownName, const std::string& name);

// The panel is rebuilt after every edit; a panel the plug-in could not finish is no base for a save.
// Throws InputError naming `shownName`.
void describeBeforeSaving(Scene& scene, const std::string& shownName);

} // namespace nightdust::app
