#pragma once

#include <atomic>

namespace nightdust::app {

// Turns Ctrl-C (SIGINT) and SIGTERM into a flag a render watches, for as long as it lives; the previous
// handlers come back afterwards.
class InterruptFlag {
public:
    InterruptFlag();
    ~InterruptFlag();
    InterruptFlag(const InterruptFlag&) = delete;
    InterruptFlag& operator=(const InterruptFlag&) = delete;

    const std::atomic<bool>& flag() const;
    bool raised() const { return flag().load(); }
};

} // namespace nightdust::app
