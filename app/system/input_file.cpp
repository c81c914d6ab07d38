/*
 * Loads a regular file into a string within a size limit. Type and size come from the open
 * descriptor, not the path, so they describe the very file that is read. The loop then reads to
 * the end of the file and enforces the limit again, and OpenFile closes the descriptor on return
 * and on a throw alike.
 */
#include "app/system/input_file.h"

#include "app/system/app_errors.h"

#include <host/core/path_links.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nightdust::app {

namespace {

class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

const char* notRegular(mode_t mode) {
    if (S_ISDIR(mode))
        return "it is a folder";
    if (S_ISFIFO(mode))
        return "it is a pipe, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device, not a regular file";
    return "not a regular file";
}

// A size of 0 means unknown and prints "more"; the limit is cut to whole MB, so 64 << 20 shows as
// 64.
std::string tooLarge(const std::filesystem::path& file, unsigned long long size, std::size_t limit) {
    return file.string() + ": too large: " + (size > 0 ? std::to_string(size) + " bytes" : "more") +
           " (a document may have at most " + std::to_string(limit >> 20) + " MB)";
}

} // namespace

std::string readInputFile(const std::filesystem::path& file, std::size_t limit) {
    const std::string cannotRead = file.string() + ": cannot read: ";
    const std::string problem = host::followLinks(file).problem;
    if (!problem.empty())
        throw InputError(cannotRead + problem);
    const OpenFile in(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (in.get() < 0)
        throw InputError(cannotRead + std::strerror(errno));
    struct stat info {};
    if (::fstat(in.get(), &info) != 0)
        throw InputError(cannotRead + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        throw InputError(cannotRead + notRegular(info.st_mode));
    const auto size = static_cast<unsigned long long>(info.st_size);
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (size > limit)
        throw InputError(tooLarge(file, size, limit));

    // The size said; one byte more shows a file that grows while it is read.
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t done = 0;
    for (;;) {
        // For 100 bytes the buffer holds 101: once 100 are in, a read with one byte of room
        // returns 0 and ends the loop. If that byte fills, the buffer doubles to 202, capped at
        // limit + 1.
        if (done == text.size()) {
            // Only a buffer of limit + 1 bytes gets here, and full it proves the file too long.
            if (text.size() > limit)
                throw InputError(tooLarge(file, 0, limit));
            text.resize(std::min(limit + 1, text.size() * 2));
        }
        const ssize_t got = ::read(in.get(), text.data() + done, text.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw InputError(cannotRead + std::strerror(errno));
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    text.resize(done);
    return text;
}

} // namespace nightdust::app
