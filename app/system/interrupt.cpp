#include "app/system/interrupt.h"

#include <array>
#include <csignal>
#include <cstring>
#include <mutex>

#include <unistd.h>

namespace nightdust::app {

namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

constexpr std::array<int, 3> WATCHED_SIGNALS = {SIGINT, SIGTERM, SIGHUP};

// Signals whose default ends the program without a word: a file-size limit reached (SIGXFSZ), a timer,
// a user signal. They end it still, but only after the temporary files are gone. One the program was
// started with ignored stays ignored (a write beyond a size limit then fails, and is reported).
constexpr std::array<int, 7> FATAL_SIGNALS = {SIGXFSZ,   SIGUSR1, SIGUSR2, SIGALRM,
                                              SIGVTALRM, SIGPROF, SIGQUIT};

std::mutex scopeMutex;
int scopeCount = 0;
std::array<struct sigaction, WATCHED_SIGNALS.size()> previousActions;
std::array<struct sigaction, FATAL_SIGNALS.size()> previousFatalActions;
std::array<bool, FATAL_SIGNALS.size()> fatalHandled{};

// A fixed table the handler can walk without allocating or locking. `claimed` reserves a slot for a
// writer; `used` tells the handler that its path is complete.
constexpr std::size_t TEMPORARY_SLOTS = 8;
constexpr std::size_t PATH_BYTES = 4096;
struct TemporarySlot {
    std::atomic<bool> claimed{false};
    std::atomic<bool> used{false};
    char path[PATH_BYTES] = {};
};
std::array<TemporarySlot, TEMPORARY_SLOTS> temporaries;

void removeTemporaryFiles() {
    for (TemporarySlot& slot : temporaries)
        if (slot.used.load(std::memory_order_acquire))
            ::unlink(slot.path);
}

extern "C" void onSignal(int signal) {
    if (!interrupted.exchange(true))
        return; // the first asks to stop; whoever watches the flag winds down
    // A second one: a sample of absurd density may take minutes to get to the next check, so the
    // program ends now, as the signal would have ended it, without leaving its temporary files behind.
    removeTemporaryFiles();
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    ::raise(signal); // blocked until this handler returns, then delivered with its default action
}

extern "C" void onFatalSignal(int signal) {
    removeTemporaryFiles();
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    ::raise(signal);
}

} // namespace

InterruptFlag::InterruptFlag() {
    const std::lock_guard<std::mutex> lock(scopeMutex);
    if (scopeCount++ > 0)
        return;
    interrupted.store(false);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : WATCHED_SIGNALS)
        sigaddset(&action.sa_mask, signal);
    // Interrupted reads and writes carry on; the flag is looked at between them.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < WATCHED_SIGNALS.size(); ++i)
        ::sigaction(WATCHED_SIGNALS[i], &action, &previousActions[i]);
    struct sigaction fatal {};
    fatal.sa_handler = onFatalSignal;
    sigemptyset(&fatal.sa_mask);
    for (std::size_t i = 0; i < FATAL_SIGNALS.size(); ++i) {
        ::sigaction(FATAL_SIGNALS[i], nullptr, &previousFatalActions[i]);
        fatalHandled[i] = previousFatalActions[i].sa_handler == SIG_DFL;
        if (fatalHandled[i])
            ::sigaction(FATAL_SIGNALS[i], &fatal, nullptr);
    }
}

InterruptFlag::~InterruptFlag() {
    const std::lock_guard<std::mutex> lock(scopeMutex);
    if (--scopeCount > 0)
        return;
    for (std::size_t i = 0; i < WATCHED_SIGNALS.size(); ++i)
        ::sigaction(WATCHED_SIGNALS[i], &previousActions[i], nullptr);
    for (std::size_t i = 0; i < FATAL_SIGNALS.size(); ++i)
        if (fatalHandled[i])
            ::sigaction(FATAL_SIGNALS[i], &previousFatalActions[i], nullptr);
}

const std::atomic<bool>& InterruptFlag::flag() const {
    return interrupted;
}

sigset_t signalsThatRemoveTemporaryFiles() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : WATCHED_SIGNALS)
        sigaddset(&set, signal);
    for (int signal : FATAL_SIGNALS)
        sigaddset(&set, signal);
    return set;
}

bool registerTemporaryFile(const char* path) {
    const std::size_t length = std::strlen(path);
    if (length >= PATH_BYTES)
        return false;
    for (TemporarySlot& slot : temporaries) {
        bool expected = false;
        if (!slot.claimed.compare_exchange_strong(expected, true))
            continue;
        std::memcpy(slot.path, path, length + 1);
        slot.used.store(true, std::memory_order_release);
        return true;
    }
    return false;
}

void unregisterTemporaryFile(const char* path) {
    for (TemporarySlot& slot : temporaries) {
        if (slot.used.load(std::memory_order_acquire) && std::strcmp(slot.path, path) == 0) {
            slot.used.store(false, std::memory_order_release);
            slot.claimed.store(false, std::memory_order_release);
            return;
        }
    }
}

} // namespace nightdust::app
