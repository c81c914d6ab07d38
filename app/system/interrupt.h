#pragma once

#include <atomic>

#include <signal.h>

namespace nightdust::app {

// While one lives, Ctrl-C (SIGINT), SIGTERM and SIGHUP ask the program to stop instead of ending it: they
// raise a flag that renders and file writes watch, so render end still runs and a file being written is
// dropped while the old one stays. A second signal ends the program at once, after removing the
// temporary files registered below. Flags nest: the outermost one clears the flag and puts the previous
// handlers back when it goes.
class InterruptFlag {
public:
    InterruptFlag();
    ~InterruptFlag();
    InterruptFlag(const InterruptFlag&) = delete;
    InterruptFlag& operator=(const InterruptFlag&) = delete;

    const std::atomic<bool>& flag() const;
    bool raised() const { return flag().load(); }
};

// The temporary files a signal that ends the program removes first. Registering copies the path; false
// when it is too long or every slot is taken (a handful are, at most). Both are safe to call while
// signals arrive.
bool registerTemporaryFile(const char* path);
// Every signal whose handler removes them: blocked while a file is made and registered, so that none
// exists unregistered.
sigset_t signalsThatRemoveTemporaryFiles();
void unregisterTemporaryFile(const char* path);

} // namespace nightdust::app
