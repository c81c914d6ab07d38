#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace nightdust::app {

// The largest scene document read, in bytes: far beyond any real scene (every key of ten thousand
// layers takes about 15 MB), and little enough to parse in memory.
inline constexpr std::size_t MAX_DOCUMENT_BYTES = std::size_t{64} << 20;

// Reads a whole input file of at most `limit` bytes. Only a regular file qualifies: a device such as
// /dev/zero never ends, a folder has no bytes, and a pipe is opened without waiting for a writer and
// refused. The links on its way are followed as the rule of shared folders allows (host::followLinks).
// Throws InputError naming the file: "cannot read: ..." or "too large: ...".
std::string readInputFile(const std::filesystem::path& file, std::size_t limit);

} // namespace nightdust::app
