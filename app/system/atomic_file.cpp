#include "app/system/atomic_file.h"

#include "app/system/app_errors.h"
#include "app/system/interrupt.h"
#include "app/system/write_failure.h"

#include <host/core/path_links.h>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <memory>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nightdust::app {

namespace {

// Room left in a file name for the temporary file's dot, random part and ending.
constexpr std::size_t MAX_NAME_IN_TEMPORARY = 200;
constexpr int MAX_NAME_ATTEMPTS = 16;

std::filesystem::path folderOf(const std::filesystem::path& file) {
    std::filesystem::path folder = file.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// An open file descriptor, closed when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The file a write replaces: a name in an open folder, so that checking it and writing it happen in the
// same folder whatever is renamed or linked meanwhile.
struct Place {
    FileDescriptor folder;
    std::filesystem::path folderPath; // for messages and for the signal handler's clean-up
    std::string name;
    bool exists = false;
    struct stat info {};
};

AtomicFileTestHooks& testHooks() {
    static AtomicFileTestHooks hooks;
    return hooks;
}

// A name no file system here can hold is said as such, not as the "File name too long" of wherever a
// check or an open meets it first, nor as a path that leaves its folder.
void checkNameLengths(const std::filesystem::path& target) {
    for (auto name = target.begin(); name != target.end(); ++name) {
        if (name->native().size() <= NAME_MAX)
            continue;
        const std::string limit =
            " is longer than the " + std::to_string(NAME_MAX) + " bytes a file name may have";
        throw InputError(cannotWrite(target, std::next(name) == target.end()
                                                 ? "the name" + limit
                                                 : "the folder name " + name->string() + limit));
    }
}

// The target after its symbolic links, each held to the rule of shared folders. A new file is made
// only where nothing is: a link at its name, even one leading nowhere, counts as a file.
std::filesystem::path resolve(const std::filesystem::path& target, ExistingTarget existing) {
    const host::LinkWalk walk = host::followLinks(
        target, existing == ExistingTarget::Refuse ? host::LastName::Kept : host::LastName::Followed);
    if (!walk.problem.empty())
        throw InputError(cannotWrite(target, walk.problem));
    return walk.resolved;
}

std::string notFollowed(const std::filesystem::path& target, const std::string& where) {
    return cannotWrite(target, where + " is a symbolic link; links are not followed here");
}

// The target's folder opened from `root` one name at a time, no link followed, nothing above `root`.
FileDescriptor openBelow(const std::filesystem::path& target, const std::filesystem::path& root,
                         const std::vector<std::string>& folders) {
    // The folder itself is reached by its path, through the links in it as the rule allows them.
    const std::string problem = host::followLinks(root).problem;
    if (!problem.empty())
        throw InputError(cannotWrite(target, "the folder " + root.string() + ": " + problem));
    FileDescriptor folder(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        throw InputError(cannotWrite(target, "the folder " + root.string() + ": " + std::strerror(errno)));
    std::filesystem::path walked;
    for (const std::string& name : folders) {
        walked /= name;
        FileDescriptor next(
            ::openat(folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0) {
            const int error = errno;
            struct stat info {};
            if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(info.st_mode))
                throw InputError(notFollowed(target, walked.string()));
            if (error == ENOENT || error == ENOTDIR)
                throw InputError(cannotWrite(target, "the folder " + walked.string() + " does not exist"));
            throw InputError(cannotWrite(target, walked.string() + ": " + std::strerror(error)));
        }
        folder = std::move(next);
    }
    return folder;
}

Place locate(const std::filesystem::path& target, ExistingTarget existing, const ConfinedTo& confinedTo) {
    checkNameLengths(target);
    Place place;
    if (confinedTo) {
        const std::filesystem::path relative =
            target.lexically_normal().lexically_relative(confinedTo->lexically_normal());
        std::vector<std::string> names;
        for (const std::filesystem::path& name : relative)
            names.push_back(name.string());
        if (relative.empty() || relative.is_absolute() || names.front() == ".." || names.front() == "." ||
            names.back().empty())
            throw InputError(cannotWrite(target, "it is not below " + confinedTo->string()));
        place.name = names.back();
        names.pop_back();
        place.folder = openBelow(target, *confinedTo, names);
        place.folderPath = folderOf(target);
    } else {
        const std::filesystem::path resolved = resolve(target, existing);
        place.folderPath = folderOf(resolved);
        place.name = resolved.filename().string();
        place.folder = FileDescriptor(::open(place.folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (place.folder.get() < 0)
            throw InputError(
                cannotWrite(target, "the folder " + place.folderPath.string() + " does not exist"));
    }
    if (place.name.empty() || place.name == "." || place.name == "..")
        throw InputError(cannotWrite(target, "it is a folder"));
    if (::fstatat(place.folder.get(), place.name.c_str(), &place.info, AT_SYMLINK_NOFOLLOW) == 0)
        place.exists = true;
    else if (errno != ENOENT)
        throw InputError(cannotWrite(target, std::strerror(errno)));
    if (place.exists && confinedTo && S_ISLNK(place.info.st_mode) && existing == ExistingTarget::Replace)
        throw InputError(notFollowed(target, target.string()));
    return place;
}

const char* fileKind(mode_t mode) {
    if (S_ISFIFO(mode))
        return "a pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISLNK(mode))
        return "a symbolic link";
    return "not a regular file";
}

void checkPlace(const std::filesystem::path& target, const Place& place, ExistingTarget existing) {
    if (::faccessat(place.folder.get(), ".", W_OK | X_OK, 0) != 0)
        throw InputError(
            cannotWrite(target, "the folder " + place.folderPath.string() + ": " + std::strerror(errno)));
    if (!place.exists)
        return;
    const struct stat& info = place.info;
    if (existing == ExistingTarget::Refuse)
        throw InputError(target.string() + ": already exists");
    if (S_ISDIR(info.st_mode))
        throw InputError(cannotWrite(target, "it is a folder"));
    // Only a regular file can be replaced by another: a pipe or device is not a document.
    if (!S_ISREG(info.st_mode))
        throw InputError(cannotWrite(target, std::string("it is ") + fileKind(info.st_mode) +
                                                 "; only regular files are written"));
    // Writing in place would not be atomic, and replacing the file would cut it off from its other names.
    if (info.st_nlink > 1)
        throw InputError(cannotWrite(target, "it has " + std::to_string(info.st_nlink) +
                                                 " hard links, which replacing it would split; write to "
                                                 "a copy instead"));
    // Without a write permission bit the file is read-only, for root as well.
    if ((info.st_mode & 0222) == 0 || ::faccessat(place.folder.get(), place.name.c_str(), W_OK, 0) != 0)
        throw InputError(cannotWrite(target, "it is read-only"));
    if (info.st_uid != ::geteuid() && ::geteuid() != 0)
        throw InputError(cannotWrite(target, "it belongs to another user, and the new file would change its "
                                             "owner"));
}

std::string randomHex(std::size_t bytes) {
    std::array<unsigned char, 32> buffer{};
    bytes = std::min(bytes, buffer.size());
    if (::getrandom(buffer.data(), bytes, 0) != static_cast<ssize_t>(bytes)) {
        std::random_device device;
        for (std::size_t i = 0; i < bytes; ++i)
            buffer[i] = static_cast<unsigned char>(device());
    }
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes; ++i) {
        text += digits[buffer[i] >> 4];
        text += digits[buffer[i] & 15];
    }
    return text;
}

// Blocks the signals that remove temporary files while a file is created and registered, so that no
// file exists unregistered.
class SignalsHeld {
public:
    SignalsHeld() {
        const sigset_t held = signalsThatRemoveTemporaryFiles();
        ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

// The new file beside the target: created under a random name that did not exist (O_EXCL, never
// through a link), registered for removal by a fatal signal, and removed when it is not published.
class TemporaryFile {
public:
    TemporaryFile(const std::filesystem::path& shown, const Place& place, mode_t mode)
        : shown_(shown), folder_(place.folder.get()) {
        const std::string stem = place.name.substr(0, MAX_NAME_IN_TEMPORARY);
        for (int attempt = 0; attempt < MAX_NAME_ATTEMPTS; ++attempt) {
            name_ = "." + stem + "." + randomHex(12) + ".tmp";
            path_ = place.folderPath / name_;
            const SignalsHeld held;
            const int fd = ::openat(folder_, name_.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
            if (fd >= 0) {
                registerTemporaryFile(path_.c_str());
                file_ = ::fdopen(fd, "wb");
                if (!file_) {
                    const int error = errno;
                    ::close(fd);
                    remove();
                    throwWriteFailure(shown_, error);
                }
                return;
            }
            if (errno != EEXIST)
                throwWriteFailure(shown_, errno);
        }
        throw InputError(cannotWrite(shown_, "no unused name for a temporary file"));
    }

    ~TemporaryFile() {
        if (file_)
            std::fclose(file_);
        if (!published_)
            remove();
    }

    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    std::FILE* stream() const { return file_; }
    const std::string& name() const { return name_; }

    // Flushes the data to the disk, gives the file `owner`'s mode and owner when there is one, and
    // closes it.
    void finish(const struct stat* owner) {
        int failed = 0;
        if (std::fflush(file_) != 0 || std::ferror(file_))
            failed = errno != 0 ? errno : EIO;
        const int fd = ::fileno(file_);
        if (!failed && ::fsync(fd) != 0)
            failed = errno;
        if (!failed && owner) {
            struct stat mine {};
            if (::fstat(fd, &mine) != 0)
                failed = errno;
            else if ((mine.st_uid != owner->st_uid || mine.st_gid != owner->st_gid) &&
                     ::fchown(fd, owner->st_uid, owner->st_gid) != 0)
                throw InputError(cannotWrite(shown_, std::string("cannot keep its owner and group (") +
                                                         std::strerror(errno) + ")"));
            else if (::fchmod(fd, owner->st_mode & 07777) != 0)
                failed = errno;
        }
        std::FILE* file = file_;
        file_ = nullptr;
        if (std::fclose(file) != 0 && !failed)
            failed = errno;
        if (failed)
            throwWriteFailure(shown_, failed);
    }

    // The file now has the target's name (or, exchanged, holds the old file, which is removed when this
    // goes): nothing of ours to remove any more.
    void published() {
        published_ = true;
        unregisterTemporaryFile(path_.c_str());
    }
    // Exchanged back: the name holds our new file again, to be removed.
    void unpublished() {
        published_ = false;
        registerTemporaryFile(path_.c_str());
    }

private:
    void remove() {
        ::unlinkat(folder_, name_.c_str(), 0);
        unregisterTemporaryFile(path_.c_str());
    }

    std::filesystem::path shown_;
    int folder_;
    std::string name_;
    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
    bool published_ = false;
};

// The rename itself on the disk, as far as the file system offers it.
void syncFolder(const Place& place) {
    const int folder = ::openat(place.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

// Puts the new file in place: over the old one, or only where no file is.
void publish(const std::filesystem::path& shown, TemporaryFile& temporary, const Place& place,
             ExistingTarget existing) {
    const int folder = place.folder.get();
    if (existing == ExistingTarget::Replace) {
        if (::renameat(folder, temporary.name().c_str(), folder, place.name.c_str()) != 0)
            throwWriteFailure(shown, errno);
    } else if (::renameat2(folder, temporary.name().c_str(), folder, place.name.c_str(), RENAME_NOREPLACE) !=
               0) {
        if (errno == EEXIST)
            throw InputError(shown.string() + ": already exists");
        if (errno != EINVAL && errno != ENOSYS)
            throwWriteFailure(shown, errno);
        // A file system without the flag: a hard link is just as exclusive.
        if (::linkat(folder, temporary.name().c_str(), folder, place.name.c_str(), 0) != 0)
            throw InputError(errno == EEXIST ? shown.string() + ": already exists"
                                             : cannotWrite(shown, std::strerror(errno)));
        ::unlinkat(folder, temporary.name().c_str(), 0);
    }
    temporary.published();
    syncFolder(place);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool unsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// One file of a set put in place so that it can be taken back: an existing target is exchanged with the
// new file (the old one then waits under the temporary name), a new one is renamed where nothing is.
// Refuses, leaving the name as it was, when what is there is not the file that was checked. On a file
// system that cannot exchange (some network and FUSE ones) the new file is renamed over the old one,
// which then cannot be taken back: false.
bool place(const std::filesystem::path& shown, TemporaryFile& temporary, const Place& target) {
    const int folder = target.folder.get();
    const char* from = temporary.name().c_str();
    const char* to = target.name.c_str();
    if (!target.exists) {
        if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) != 0) {
            int error = errno;
            // Without the flag, a hard link is just as exclusive.
            if (unsupported(error))
                error = ::linkat(folder, from, folder, to, 0) == 0 ? 0 : errno;
            if (error != 0)
                throw InputError(cannotWrite(shown, error == EEXIST
                                                        ? "a file appeared at its name while it was rendered"
                                                        : std::strerror(error)));
            ::unlinkat(folder, from, 0);
        }
        temporary.published();
        return true;
    }
    if (::renameat2(folder, from, folder, to, RENAME_EXCHANGE) != 0) {
        if (!unsupported(errno) || ::renameat(folder, from, folder, to) != 0)
            throwWriteFailure(shown, errno);
        temporary.published();
        return false;
    }
    temporary.published(); // our name now holds the old file, ours to remove on success
    struct stat old {};
    if (::fstatat(folder, from, &old, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(old.st_mode) ||
        !sameFile(old, target.info)) {
        ::renameat2(folder, from, folder, to, RENAME_EXCHANGE);
        temporary.unpublished();
        throw InputError(cannotWrite(shown, "it was replaced by something else while it was rendered"));
    }
    return true;
}

// Takes a placed file back: the old file returns to its name, or the new one is removed.
void unplace(TemporaryFile& temporary, const Place& target) {
    const int folder = target.folder.get();
    if (target.exists) {
        if (::renameat2(folder, temporary.name().c_str(), folder, target.name.c_str(), RENAME_EXCHANGE) == 0)
            temporary.unpublished();
    } else {
        ::unlinkat(folder, target.name.c_str(), 0);
    }
}

} // namespace

void setAtomicFileTestHooks(AtomicFileTestHooks hooks) {
    testHooks() = std::move(hooks);
}

void checkWritableTarget(const std::filesystem::path& target, ExistingTarget existing,
                         const ConfinedTo& confinedTo) {
    checkPlace(target, locate(target, existing, confinedTo), existing);
}

void writeFileAtomically(const std::filesystem::path& target,
                         const std::function<void(std::FILE* out)>& write, ExistingTarget existing,
                         const ConfinedTo& confinedTo) {
    const InterruptFlag interrupt;
    if (testHooks().beforeOpening)
        testHooks().beforeOpening();
    const Place place = locate(target, existing, confinedTo);
    checkPlace(target, place, existing);
    // An existing file's contents are not readable through the new one before it has the file's mode.
    TemporaryFile temporary(target, place, place.exists ? 0600 : 0666);
    write(temporary.stream());
    temporary.finish(place.exists ? &place.info : nullptr);
    if (interrupt.raised())
        throw InputError(target.string() + ": interrupted; not written, the file is as it was");
    publish(target, temporary, place, existing);
}

void writeFilesAtomically(const std::vector<std::filesystem::path>& targets,
                          const std::function<void(const std::vector<std::FILE*>& outs)>& write,
                          const ConfinedTo& confinedTo) {
    if (targets.size() == 1) {
        writeFileAtomically(
            targets.front(), [&](std::FILE* out) { write({out}); }, ExistingTarget::Replace, confinedTo);
        return;
    }
    const InterruptFlag interrupt;
    if (testHooks().beforeOpening)
        testHooks().beforeOpening();
    std::vector<Place> places;
    for (const std::filesystem::path& target : targets) {
        places.push_back(locate(target, ExistingTarget::Replace, confinedTo));
        checkPlace(target, places.back(), ExistingTarget::Replace);
    }
    std::vector<std::unique_ptr<TemporaryFile>> temporaries;
    std::vector<std::FILE*> streams;
    for (std::size_t k = 0; k < targets.size(); ++k) {
        temporaries.push_back(
            std::make_unique<TemporaryFile>(targets[k], places[k], places[k].exists ? 0600 : 0666));
        streams.push_back(temporaries.back()->stream());
    }
    write(streams);
    for (std::size_t k = 0; k < targets.size(); ++k)
        temporaries[k]->finish(places[k].exists ? &places[k].info : nullptr);
    if (interrupt.raised())
        throw InputError(targets.front().string() +
                         " and the rest of its set: interrupted; not written, the files are as they were");
    std::size_t placed = 0;
    std::vector<bool> exchanged(targets.size(), false);
    try {
        for (; placed < targets.size(); ++placed) {
            if (testHooks().beforePlacing)
                testHooks().beforePlacing(placed);
            exchanged[placed] = place(targets[placed], *temporaries[placed], places[placed]);
        }
    } catch (const InputError& e) {
        bool whole = true;
        while (placed > 0) {
            --placed;
            if (exchanged[placed])
                unplace(*temporaries[placed], places[placed]);
            else
                whole = false;
        }
        throw InputError(std::string(e.what()) + (whole ? "; no file of the set was replaced"
                                                        : "; the file system cannot exchange files, so the "
                                                          "faces written before it stay"));
    }
    // The old files, exchanged out, go now that the whole set is in place.
    for (std::size_t k = 0; k < targets.size(); ++k) {
        if (places[k].exists && exchanged[k])
            ::unlinkat(places[k].folder.get(), temporaries[k]->name().c_str(), 0);
        syncFolder(places[k]);
    }
}

void writeTextAtomically(const std::filesystem::path& target, const std::string& text,
                         ExistingTarget existing) {
    writeFileAtomically(
        target,
        [&](std::FILE* out) {
            if (std::fwrite(text.data(), 1, text.size(), out) != text.size())
                throwWriteFailure(target, errno);
        },
        existing);
}

} // namespace nightdust::app
