#include "host/images/readers/file_bytes.h"

#include "host/images/png_image.h"

#include <cerrno>
#include <cstring>
#include <new>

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
    int get() const { return fd_; }

private:
    int fd_;
};
#endif

} // namespace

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
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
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
