#include "app/cli.h"
#include "app/system/memory_reserve.h"

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    // A standard stream the caller closed is held by a file that refuses writes, so that no file the
    // program opens takes its number (a document would receive the output) and writing to it fails
    // loudly.
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && ::open("/dev/null", O_RDONLY | O_CLOEXEC) < 0)
            return 1;
    if (!nightdust::app::keepMemoryForFailures()) {
        std::fputs("out of memory\n", stderr);
        return 1;
    }
    return nightdust::app::runCli(argc, argv);
}
