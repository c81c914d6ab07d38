#include "host/images/readers/file_bytes.h"

#include "host/core/path_links.h"
#include "host/images/png_image.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace host::imagereaders {

namespace {

// No image within the pixel limit comes near this size; it only bounds what a file can make us read.
constexpr unsigned long long MAX_FILE_BYTES = 4ull << 30;

#if !defined(_WIN32)
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }

private:
    int fd_;
};
#endif

std::mutex confinementMutex;
std::optional<std::string> confinement;

#if !defined(_WIN32)
std::optional<std::string> currentConfinement() {
    const std::lock_guard lock(confinementMutex);
    return confinement;
}

// Opens `path` for reading from below `folder` (both taken from the working folder when relative), one
// name at a time, no link followed. On failure `reason` says why.
FileDescriptor openBelow(const std::string& path, const std::string& folder, std::string& reason) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path relative = fs::absolute(path, ec).lexically_normal().lexically_relative(
        fs::absolute(folder, ec).lexically_normal());
    std::vector<std::string> names;
    for (const fs::path& name : relative)
        names.push_back(name.string());
    if (relative.empty() || relative.is_absolute() || names.front() == ".." || names.front() == "." ||
        names.back().empty()) {
        reason = "it is not inside the document's folder " + folder;
        return FileDescriptor(-1);
    }
    // The folder itself is reached by its path, through the links in it as the rule allows them.
    const std::string problem = followLinks(folder).problem;
    if (!problem.empty()) {
        reason = "the document's folder " + folder + ": " + problem;
        return FileDescriptor(-1);
    }
    FileDescriptor at(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t i = 0; at.get() >= 0 && i + 1 < names.size(); ++i)
        at = FileDescriptor(
            ::openat(at.get(), names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (at.get() < 0) {
        reason = errno == ELOOP || errno == ENOTDIR
                     ? "a folder on its way is a symbolic link or no folder; links are not followed here"
                     : std::string("cannot open the file (") + std::strerror(errno) + ")";
        return FileDescriptor(-1);
    }
    FileDescriptor file(
        ::openat(at.get(), names.back().c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0)
        reason = errno == ELOOP ? "it is a symbolic link; links are not followed here"
                                : std::string("cannot open the file (") + std::strerror(errno) + ")";
    return file;
}
#endif

} // namespace

void confineImageFiles(std::optional<std::string> folder) {
    const std::lock_guard lock(confinementMutex);
    confinement = std::move(folder);
}

std::string loadFailure(const std::string& path, const std::string& what) {
    return "cannot load image \"" + path + "\": " + what;
}

bool readImageFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error) {
    std::string reason;
    try {
        if (readRegularFile(path, bytes, reason))
            return true;
    } catch (const std::bad_alloc&) {
        reason = "not enough memory";
    }
    error = loadFailure(path, reason);
    return false;
}

#if defined(_WIN32)

// The Windows build reads no image format; it only needs to say so.
bool readRegularFile(const std::string&, std::vector<unsigned char>&, std::string& reason) {
    reason = "this build cannot read image files";
    return false;
}

#else

// Only a regular file qualifies: its size is known before reading, whereas a device such as /dev/zero
// would feed the reader without end, a pipe could block it for good (hence the non-blocking open) and
// a folder has no bytes to read.
bool readRegularFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& reason) {
    const std::optional<std::string> folder = currentConfinement();
    if (!folder) {
        const std::string problem = followLinks(path).problem;
        if (!problem.empty()) {
            reason = problem;
            return false;
        }
    }
    const FileDescriptor file = folder
                                    ? openBelow(path, *folder, reason)
                                    : FileDescriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        if (!folder)
            reason = std::string("cannot open the file (") + std::strerror(errno) + ")";
        return false;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = "not a regular file";
        return false;
    }
    if (static_cast<unsigned long long>(info.st_size) > MAX_FILE_BYTES) {
        reason = "the file is too large";
        return false;
    }
    // The file's bytes are held whole while the image is decoded, so they count against the same limit,
    // checked before any is read: a small image padded to gigabytes is refused at once.
    const unsigned long long limit = imageMemoryLimit();
    if (static_cast<unsigned long long>(info.st_size) > limit) {
        reason = "the file is " +
                 std::to_string((static_cast<unsigned long long>(info.st_size) + 1048575) >> 20) +
                 " MB, more than the image memory limit of " + std::to_string(limit >> 20) + " MB";
        return false;
    }
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            reason = got == 0 ? "the file ends early (truncated)" : "cannot read the file";
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

#endif

} // namespace host::imagereaders
