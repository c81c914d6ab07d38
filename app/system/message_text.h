#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nightdust::app {

// The longest message printed whole, in bytes; a longer one keeps its beginning and its end.
inline constexpr std::size_t MAX_MESSAGE_BYTES = 1000;

// A message as it may reach a terminal: documents and file names are quoted in messages, and nothing
// they hold may move the cursor, change colours or retitle the window, or flood the screen. Control
// characters, bytes that are not UTF-8 and the characters that reverse the direction of text are
// escaped (\n, \t, \x1b, \u202e), and a text longer than `limit` bytes keeps its first and last parts
// with the number of bytes left out between them.
std::string printableText(std::string_view text, std::size_t limit = MAX_MESSAGE_BYTES);

// Whether the bytes are UTF-8 throughout (no overlong forms, surrogates or code points past U+10FFFF).
bool isUtf8(std::string_view text);

} // namespace nightdust::app
