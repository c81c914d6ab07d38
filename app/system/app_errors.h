#pragma once

#include <stdexcept>
#include <string>

namespace nightdust::app {

// Bad input or a failed render: the program exits with status 1 after printing the one-line message,
// which names the file and what is wrong.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The machine ran short of memory for a step that reports it in its own words ("cannot write out.png:
// out of memory"): exit status 1 as any failure, but the editor answers it as the passing condition it
// is (503), not as a fault of the request.
class OutOfMemoryError : public InputError {
public:
    using InputError::InputError;
};

// The command line itself is wrong (unknown output extension, bad flag values): exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace nightdust::app
