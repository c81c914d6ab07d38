#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace nightdust::app::editor {

// A request the editor turns down before doing its work: a malformed body or parameter (400), a
// preview cancelled by a newer one or a render already running (409), a page file it does not have.
class RequestRefused : public std::runtime_error {
public:
    RequestRefused(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// Whose fault an InputError or UsageError from a route's work is. Request: the route takes what the
// user gave (a value, a button, an output file, the file on disk, the document's mask images), and the
// message says what is wrong with it: 400. Server: the route works on the document the editor holds
// (the panel, undo, save), so the failure is the editor's: 500.
enum class InputFault { Request, Server };

struct ErrorAnswer {
    int status = 500;
    std::string message;
};

// The answer to a route that threw `error`: the one mapping from failures to HTTP statuses.
ErrorAnswer errorAnswerFor(std::exception_ptr error, InputFault inputFault);

} // namespace nightdust::app::editor
