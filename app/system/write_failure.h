#pragma once

#include <string>

namespace nightdust::app {

// "NAME: cannot write: WHY", the form of every failed write.
std::string cannotWrite(const std::string& name, const std::string& why);

// Whether a system error means the machine ran short rather than the file being at fault: of memory
// (ENOMEM), or of what a new thread needs (EAGAIN, as the system refuses a thread's stack).
bool lackOfMemory(int error);

// Throws for a write of `name` that failed with the system error `error`: OutOfMemoryError "not enough
// memory to write NAME" when the machine ran short, InputError "NAME: cannot write: ..." otherwise.
[[noreturn]] void throwWriteFailure(const std::string& name, int error);

// For a catch block around the code that writes `name`: throws the exception in flight as such a
// failure. An InputError keeps its message; running short of memory (std::bad_alloc, a system_error
// of lackOfMemory, or a library's report of either) becomes OutOfMemoryError; anything else an
// InputError with its text.
[[noreturn]] void rethrowAsWriteFailure(const std::string& name);

} // namespace nightdust::app
