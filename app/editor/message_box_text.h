#pragma once

#include <string>

// The module shows its About text in a message box; the editor has no window, so the text is kept for
// the answer to the button's press instead.
namespace nightdust::app::editor {

// What the message box showed on this thread since the last call, for the About button.
std::string takeMessageBoxText();
// The message box sink the editor installs: it keeps the text for takeMessageBoxText().
void keepMessageBoxText(const std::string& text);

} // namespace nightdust::app::editor
