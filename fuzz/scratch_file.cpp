/*
 * Gives every caller in the process one shared folder, made at the first call, and puts input
 * bytes into named files below it; a repeated name overwrites the earlier input.
 */
#include "scratch_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace fuzzing {

namespace {

class ScratchFolder {
public:
    ScratchFolder() {
        std::error_code ec;
        std::filesystem::path base = "/dev/shm";
        if (!std::filesystem::is_directory(base, ec))
            base = std::filesystem::temp_directory_path();
        // The process id keeps fuzzers running side by side apart: process 4711 gets
        // nightdust-fuzz-4711.
        path_ = base / ("nightdust-fuzz-" + std::to_string(::getpid()));
        // An aborted process runs no destructor, so a reused id could otherwise meet old files.
        std::filesystem::remove_all(path_, ec);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace

const std::filesystem::path& scratchFolder() {
    static const ScratchFolder folder;
    return folder.path();
}

std::filesystem::path writeScratchFile(const std::filesystem::path& name, const std::uint8_t* data,
                                       std::size_t size) {
    const std::filesystem::path file = scratchFolder() / name;
    // Needed on each write, since a caller may have removed subfolders between inputs.
    std::filesystem::create_directories(file.parent_path());
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr)
        std::abort(); // the harness cannot work without its scratch folder
    // An empty input still leaves an empty file.
    if (size > 0 && std::fwrite(data, 1, size, out) != size)
        std::abort();
    std::fclose(out);
    return file;
}

} // namespace fuzzing
