#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace nightdust::app {

// Writes a file so that readers never see it half-written: `write` fills a temporary file in the
// target's folder, which is then renamed over the target. When `write` throws or the rename fails, the
// temporary file is removed and the target is left as it was; failures of the file system are reported
// as InputError naming the target.
void writeFileAtomically(const std::filesystem::path& target,
                         const std::function<void(const std::filesystem::path& temporary)>& write);

// The same for a text file.
void writeTextAtomically(const std::filesystem::path& target, const std::string& text);

// Throws InputError unless the target's folder exists and is a folder, and the target is not one.
void checkWritableTarget(const std::filesystem::path& target);

} // namespace nightdust::app
