#include "atomic_file.h"

#include "app_errors.h"
#include "interrupt.h"

#include <array>
#include <cerrno>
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

// As many links as the system follows before it gives up with ELOOP.
constexpr int MAX_LINK_HOPS = 40;
// Room left in a file name for the temporary file's dot, random part and ending.
constexpr std::size_t MAX_NAME_IN_TEMPORARY = 200;
constexpr int MAX_NAME_ATTEMPTS = 16;

std::string cannotWrite(const std::filesystem::path& target, const std::string& why) {
    return target.string() + ": cannot write: " + why;
}

std::filesystem::path folderOf(const std::filesystem::path& file) {
    std::filesystem::path folder = file.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// The file a write replaces: the target after its symbolic links.
struct ResolvedTarget {
    std::filesystem::path path;
    bool exists = false;
    struct stat info {};
};

// A new file is made only where nothing is: a link there, even one leading nowhere, counts as a file.
ResolvedTarget resolve(const std::filesystem::path& target, ExistingTarget existing) {
    ResolvedTarget resolved;
    resolved.path = target;
    for (int hops = 0;; ++hops) {
        if (::lstat(resolved.path.c_str(), &resolved.info) != 0) {
            if (errno != ENOENT)
                throw InputError(cannotWrite(target, std::strerror(errno)));
            return resolved; // a new file (or a missing folder, which the checks name)
        }
        if (!S_ISLNK(resolved.info.st_mode) || existing == ExistingTarget::Refuse) {
            resolved.exists = true;
            return resolved;
        }
        if (hops == MAX_LINK_HOPS)
            throw InputError(cannotWrite(target, "too many levels of symbolic links"));
        std::error_code ec;
        const std::filesystem::path link = std::filesystem::read_symlink(resolved.path, ec);
        if (ec)
            throw InputError(cannotWrite(target, ec.message()));
        resolved.path = link.is_absolute() ? link : folderOf(resolved.path) / link;
    }
}

const char* fileKind(mode_t mode) {
    if (S_ISFIFO(mode))
        return "a pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

void checkResolved(const std::filesystem::path& target, const ResolvedTarget& resolved,
                   ExistingTarget existing) {
    const std::filesystem::path folder = folderOf(resolved.path);
    struct stat folderInfo {};
    if (::stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode))
        throw InputError(cannotWrite(target, "the folder " + folder.string() + " does not exist"));
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        throw InputError(cannotWrite(target, "the folder " + folder.string() + ": " + std::strerror(errno)));
    if (!resolved.exists)
        return;
    const struct stat& info = resolved.info;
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
    if ((info.st_mode & 0222) == 0 || ::access(resolved.path.c_str(), W_OK) != 0)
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
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGTERM);
        sigaddset(&held, SIGHUP);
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
    TemporaryFile(const std::filesystem::path& shown, const std::filesystem::path& resolved, mode_t mode)
        : shown_(shown) {
        const std::string name = resolved.filename().string().substr(0, MAX_NAME_IN_TEMPORARY);
        for (int attempt = 0; attempt < MAX_NAME_ATTEMPTS; ++attempt) {
            path_ = folderOf(resolved) / ("." + name + "." + randomHex(12) + ".tmp");
            const SignalsHeld held;
            const int fd =
                ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
            if (fd >= 0) {
                registerTemporaryFile(path_.c_str());
                file_ = ::fdopen(fd, "wb");
                if (!file_) {
                    const int error = errno;
                    ::close(fd);
                    remove();
                    throw InputError(cannotWrite(shown_, std::strerror(error)));
                }
                return;
            }
            if (errno != EEXIST)
                throw InputError(cannotWrite(shown_, std::strerror(errno)));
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
    const std::filesystem::path& path() const { return path_; }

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
            throw InputError(cannotWrite(shown_, std::strerror(failed)));
    }

    // The file now has the target's name: nothing to remove any more.
    void published() {
        published_ = true;
        unregisterTemporaryFile(path_.c_str());
    }

private:
    void remove() {
        ::unlink(path_.c_str());
        unregisterTemporaryFile(path_.c_str());
    }

    std::filesystem::path shown_;
    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
    bool published_ = false;
};

// Puts the new file in place: over the old one, or only where no file is.
void publish(const std::filesystem::path& shown, TemporaryFile& temporary,
             const std::filesystem::path& resolved, ExistingTarget existing) {
    if (existing == ExistingTarget::Replace) {
        if (::rename(temporary.path().c_str(), resolved.c_str()) != 0)
            throw InputError(cannotWrite(shown, std::strerror(errno)));
    } else if (::renameat2(AT_FDCWD, temporary.path().c_str(), AT_FDCWD, resolved.c_str(),
                           RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST)
            throw InputError(shown.string() + ": already exists");
        if (errno != EINVAL && errno != ENOSYS)
            throw InputError(cannotWrite(shown, std::strerror(errno)));
        // A file system without the flag: a hard link is just as exclusive.
        if (::link(temporary.path().c_str(), resolved.c_str()) != 0)
            throw InputError(errno == EEXIST ? shown.string() + ": already exists"
                                             : cannotWrite(shown, std::strerror(errno)));
        ::unlink(temporary.path().c_str());
    }
    temporary.published();
    // The rename itself on the disk, as far as the file system offers it.
    const int folder = ::open(folderOf(resolved).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

} // namespace

void checkWritableTarget(const std::filesystem::path& target, ExistingTarget existing) {
    checkResolved(target, resolve(target, existing), existing);
}

void writeFileAtomically(const std::filesystem::path& target,
                         const std::function<void(std::FILE* out)>& write, ExistingTarget existing) {
    const InterruptFlag interrupt;
    const ResolvedTarget resolved = resolve(target, existing);
    checkResolved(target, resolved, existing);
    // An existing file's contents are not readable through the new one before it has the file's mode.
    TemporaryFile temporary(target, resolved.path, resolved.exists ? 0600 : 0666);
    write(temporary.stream());
    temporary.finish(resolved.exists ? &resolved.info : nullptr);
    if (interrupt.raised())
        throw InputError(target.string() + ": interrupted; not written, the file is as it was");
    publish(target, temporary, resolved.path, existing);
}

void writeFilesAtomically(const std::vector<std::filesystem::path>& targets,
                          const std::function<void(const std::vector<std::FILE*>& outs)>& write) {
    const InterruptFlag interrupt;
    std::vector<ResolvedTarget> resolved;
    for (const std::filesystem::path& target : targets) {
        resolved.push_back(resolve(target, ExistingTarget::Replace));
        checkResolved(target, resolved.back(), ExistingTarget::Replace);
    }
    std::vector<std::unique_ptr<TemporaryFile>> temporaries;
    std::vector<std::FILE*> streams;
    for (std::size_t k = 0; k < targets.size(); ++k) {
        temporaries.push_back(
            std::make_unique<TemporaryFile>(targets[k], resolved[k].path, resolved[k].exists ? 0600 : 0666));
        streams.push_back(temporaries.back()->stream());
    }
    write(streams);
    for (std::size_t k = 0; k < targets.size(); ++k)
        temporaries[k]->finish(resolved[k].exists ? &resolved[k].info : nullptr);
    if (interrupt.raised())
        throw InputError(
            targets.size() == 1
                ? targets.front().string() + ": interrupted; not written, the file is as it was"
                : targets.front().string() +
                      " and the rest of its set: interrupted; not written, the files are as they were");
    for (std::size_t k = 0; k < targets.size(); ++k)
        publish(targets[k], *temporaries[k], resolved[k].path, ExistingTarget::Replace);
}

void writeTextAtomically(const std::filesystem::path& target, const std::string& text,
                         ExistingTarget existing) {
    writeFileAtomically(
        target,
        [&](std::FILE* out) {
            if (std::fwrite(text.data(), 1, text.size(), out) != text.size())
                throw InputError(cannotWrite(target, std::strerror(errno != 0 ? errno : EIO)));
        },
        existing);
}

} // namespace nightdust::app
