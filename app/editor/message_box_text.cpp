#include "app/editor/message_box_text.h"

#include <utility>

namespace nightdust::app::editor {

namespace {

// Per thread: a press and the message box it opens run on the request's thread.
thread_local std::string messageBoxText;

} // namespace

std::string takeMessageBoxText() {
    return std::exchange(messageBoxText, std::string());
}

void keepMessageBoxText(const std::string& text) {
    if (!messageBoxText.empty())
        messageBoxText += "\n";
    messageBoxText += text;
}

} // namespace nightdust::app::editor
