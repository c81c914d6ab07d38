#include "cli.h"
#include "memory_reserve.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

// Enough for the JSON library to take a large document apart and for the message after a failure.
constexpr std::size_t FAILURE_RESERVE_BYTES = std::size_t{16} << 20;

} // namespace

int main(int argc, char** argv) {
    // A standard stream the caller closed is held by a file that refuses writes, so that no file the
    // program opens takes its number (a document would receive the output) and writing to it fails
    // loudly.
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && ::open("/dev/null", O_RDONLY | O_CLOEXEC) < 0)
            return 1;
    nightdust::app::reserveMemoryForFailures(FAILURE_RESERVE_BYTES);
    return nightdust::app::runCli(argc, argv);
}
