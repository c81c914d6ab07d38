#include "app/system/output_stream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace nightdust::app {

namespace {

int firstError = 0; // errno of the first failed write to stdout

} // namespace

void writeOutput(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && firstError == 0)
        firstError = errno != 0 ? errno : EIO;
}

void flushOutput() {
    errno = 0;
    if (std::fflush(stdout) != 0 && firstError == 0)
        firstError = errno != 0 ? errno : EIO;
}

int outputError() {
    return firstError != 0 ? firstError : std::ferror(stdout) ? EIO : 0;
}

int finishStandardStreams(int status) {
    int error = firstError;
    if (std::ferror(stdout) && error == 0)
        error = EIO;
    errno = 0;
    if (std::fflush(stdout) != 0 && error == 0)
        error = errno != 0 ? errno : EIO;
    // Closing stdout is where some file systems first say that the data did not fit.
    // A stdout the caller closed (EBADF) only matters when something was written to it, and then the
    // flush has failed already.
    errno = 0;
    if (std::fclose(stdout) != 0 && error == 0 && errno != EBADF)
        error = errno != 0 ? errno : EIO;
    if (error != 0) {
        std::fprintf(stderr, "cannot write the output: %s\n", std::strerror(error));
        return status == 0 ? 1 : status;
    }
    if (std::fflush(stderr) != 0 || std::ferror(stderr))
        return status == 0 ? 1 : status;
    return status;
}

} // namespace nightdust::app
