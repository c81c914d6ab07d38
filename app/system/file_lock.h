#pragma once

#include <chrono>
#include <filesystem>

namespace nightdust::app {

// How long an edit waits by default for another program editing the same document.
inline constexpr std::chrono::seconds DEFAULT_LOCK_WAIT{30};

// An exclusive lock on a document for the whole read-modify-write of an edit, so that edits running at
// once apply all their changes, one after the other. It is an advisory lock (flock) on the document
// file itself, which every program that edits documents takes: `set`, `press`, `init --force` and the
// editor. Since saving replaces the file by a new one, a program that got the lock checks that the name
// still leads to the file it locked, and locks the new file otherwise. Readers need no lock: they see
// the old document or the new one, whole. The lock goes with the object (or with the program).
class DocumentLock {
public:
    // Waits at most `wait` while another program holds the lock. Throws InputError naming the document
    // when it is still locked then, or when it cannot be opened or is not a regular file.
    DocumentLock(const std::filesystem::path& document, std::chrono::milliseconds wait);
    ~DocumentLock();
    DocumentLock(const DocumentLock&) = delete;
    DocumentLock& operator=(const DocumentLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace nightdust::app
