/*
 * Makes the editor's access token and checks what a request brings: the token it gives and the
 * host name it was sent to. Both checks compare whole strings and keep no state.
 */
#include "app/editor/access_token.h"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>
#include <stdexcept>

namespace nightdust::app::editor {

std::string newAccessToken() {
    unsigned char bytes[16];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        // A call may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
        // continues from what is already filled.
        const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(
                "cannot make the editor's access token: the system gives no random bytes");
        }
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char HEX[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        // High half first: byte 0x3a becomes "3a".
        token += HEX[byte >> 4];
        token += HEX[byte & 15];
    }
    return token;
}

bool tokenMatches(std::string_view given, std::string_view token) {
    // The length is no secret (every token has 32 digits); the digits are compared in full.
    if (given.size() != token.size() || token.empty())
        return false;
    unsigned char difference = 0;
    // Differences are gathered without an early exit, so one differing bit anywhere leaves the
    // result nonzero.
    for (std::size_t i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    return difference == 0;
}

bool hostHeaderAllowed(std::string_view host, int port) {
    const std::string portText = std::to_string(port);
    const auto names = [&host, &portText](std::string_view name) {
        // The size test comes first and keeps the index below in range. For port 8080,
        // "localhost:8080" must have 9 + 1 + 4 characters.
        return host.size() == name.size() + 1 + portText.size() && host.starts_with(name) &&
               host[name.size()] == ':' && host.substr(name.size() + 1) == portText;
    };
    return names("127.0.0.1") || names("localhost");
}

} // namespace nightdust::app::editor
