#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

// The loaders under test read files, so each input is written to a scratch folder of this process
// (in /dev/shm when there is one: memory, not disk), removed when the process ends.
namespace fuzzing {

const std::filesystem::path& scratchFolder();

// Writes the bytes to `name` in the scratch folder (subfolders made as needed) and returns its path.
std::filesystem::path writeScratchFile(const std::filesystem::path& name, const std::uint8_t* data,
                                       std::size_t size);

} // namespace fuzzing
