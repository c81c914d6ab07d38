/*
 * Takes an exclusive flock on a document: open it, try the lock without blocking, and sleep
 * between tries until a deadline. Once locked, the open file is compared with what the path names
 * now, and a mismatch starts over from opening. The descriptor that passes is kept in fd_, and
 * closing it in the destructor gives the lock up.
 */
#include "app/system/file_lock.h"

#include "app/system/app_errors.h"

#include <host/core/path_links.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nightdust::app {

namespace {

constexpr std::chrono::milliseconds FIRST_PAUSE{1};
// The pause doubles up to this: 1, 2, 4, 8, 16, then 25 ms before each later try.
constexpr std::chrono::milliseconds LONGEST_PAUSE{25};

[[noreturn]] void cannotRead(const std::filesystem::path& document, const std::string& why) {
    throw InputError(document.string() + ": cannot read: " + why);
}

// Opens the document without waiting for a writer, should it be a pipe.
int openDocument(const std::filesystem::path& document, struct stat& info) {
    const std::string problem = host::followLinks(document).problem;
    if (!problem.empty())
        cannotRead(document, problem);
    const int fd = ::open(document.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        cannotRead(document, std::strerror(errno));
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        cannotRead(document, S_ISDIR(info.st_mode) ? "it is a folder" : "not a regular file");
    }
    return fd;
}

std::string seconds(std::chrono::milliseconds duration) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(duration.count()) / 1000.0);
    return text;
}

// An inode number is unique only within its device, so both must match.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

DocumentLock::DocumentLock(const std::filesystem::path& document, std::chrono::milliseconds wait) {
    // One deadline covers all rounds: finding the file replaced does not start the wait afresh.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::chrono::milliseconds pause = FIRST_PAUSE;
    for (;;) {
        struct stat locked {};
        const int fd = openDocument(document, locked);
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK) {
                // Saved first, since close may change errno.
                const int error = errno;
                ::close(fd);
                throw InputError(document.string() + ": cannot lock: " + std::strerror(error));
            }
            // Looked at only after a failed try, so a wait of zero still tries once.
            if (std::chrono::steady_clock::now() >= deadline) {
                ::close(fd);
                throw InputError(document.string() + ": another program is editing it (still locked after " +
                                 seconds(wait) + "); try again later");
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, LONGEST_PAUSE);
        }
        // The holder before us may have replaced the file: then the lock is on a file nobody reads.
        struct stat current {};
        // A name that is gone fails here too; if it stays gone, the next round's open reports it.
        if (::stat(document.c_str(), &current) == 0 && sameFile(current, locked)) {
            fd_ = fd;
            return;
        }
        ::close(fd);
    }
}

DocumentLock::~DocumentLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace nightdust::app
