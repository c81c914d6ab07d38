#pragma once

#include <string>
#include <string_view>

// Who may talk to the editor: whoever got the URL the program printed, through a name of this machine.
namespace nightdust::app::editor {

// 128 bits from the system's random source, as 32 lowercase hex digits. Throws std::runtime_error when
// the system gives no randomness.
std::string newAccessToken();

// Whether `given` equals `token`, in a time that does not depend on where they differ.
bool tokenMatches(std::string_view given, std::string_view token);

// Whether a request's Host header names this server on the loopback address: "127.0.0.1:PORT" or
// "localhost:PORT". Anything else may be a page from elsewhere whose name was pointed at 127.0.0.1.
bool hostHeaderAllowed(std::string_view host, int port);

} // namespace nightdust::app::editor
