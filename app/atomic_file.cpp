#include "atomic_file.h"

#include "app_errors.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include <unistd.h>

namespace nightdust::app {

namespace {

std::filesystem::path folderOf(const std::filesystem::path& target) {
    std::filesystem::path folder = target.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// A name no other writer of the same target uses: the process id and a counter, hidden with a dot.
std::filesystem::path temporaryFor(const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    const std::string name = std::string(".") + target.filename().string() + ".tmp-" +
                             std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    return folderOf(target) / name;
}

} // namespace

void checkWritableTarget(const std::filesystem::path& target) {
    std::error_code ec;
    const std::filesystem::path folder = folderOf(target);
    if (!std::filesystem::is_directory(folder, ec))
        throw InputError(target.string() + ": cannot write: the folder " + folder.string() +
                         " does not exist");
    if (std::filesystem::is_directory(target, ec))
        throw InputError(target.string() + ": cannot write: it is a folder");
    if (::access(folder.c_str(), W_OK) != 0)
        throw InputError(target.string() + ": cannot write: " + std::strerror(errno));
}

void writeFileAtomically(const std::filesystem::path& target,
                         const std::function<void(const std::filesystem::path& temporary)>& write) {
    checkWritableTarget(target);
    const std::filesystem::path temporary = temporaryFor(target);
    std::error_code ec;
    try {
        write(temporary);
    } catch (...) {
        std::filesystem::remove(temporary, ec);
        throw;
    }
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw InputError(target.string() + ": cannot write: " + ec.message());
    }
}

void writeTextAtomically(const std::filesystem::path& target, const std::string& text) {
    writeFileAtomically(target, [&](const std::filesystem::path& temporary) {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            throw InputError(target.string() + ": cannot write: " + std::strerror(errno));
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        if (!out)
            throw InputError(target.string() + ": cannot write: the disk refused the data");
    });
}

} // namespace nightdust::app
