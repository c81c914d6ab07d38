#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace nightdust::app {

// What a write does when the target exists already.
enum class ExistingTarget {
    Replace, // the usual save
    Refuse,  // a new file only: one that appeared meanwhile is refused, not replaced
};

// Throws InputError naming the target unless writeFileAtomically can write it: its folder exists and,
// when the target exists (after following its symbolic links), it is a regular file with a single link
// that may be written and that keeps its owner when replaced. Commands call it before any work, so a
// target that would be refused is refused before anything is rendered or loaded.
void checkWritableTarget(const std::filesystem::path& target,
                         ExistingTarget existing = ExistingTarget::Replace);

// Writes a file so that readers see the old file or the whole new one, never a part:
// - the target is first resolved through its symbolic links, so a linked document is updated where it
//   lives and the link stays;
// - an existing target must pass checkWritableTarget: folders, pipes and devices, hard-linked files
//   (replacing one would split its links), read-only files and files that would change owner are
//   refused;
// - `write` fills a new temporary file beside the resolved target, with a name nobody can predict,
//   created with O_EXCL and O_NOFOLLOW (a file or link planted in advance is never opened);
// - the data is flushed to the disk, the file gets the target's mode and owner (a new file: the usual
//   mode for the umask), and it is renamed over the target;
// - a Ctrl-C, SIGTERM or SIGHUP during the write drops the new file and keeps the old one; a second
//   signal ends the program after removing the temporary file.
// On any failure (`write` throws, the disk is full, the rename fails) the temporary file is removed,
// the target is left as it was and InputError names the target.
void writeFileAtomically(const std::filesystem::path& target,
                         const std::function<void(std::FILE* out)>& write,
                         ExistingTarget existing = ExistingTarget::Replace);

// Several files as one set (the six faces of a cube): every target is checked and gets its temporary file
// first, `write` fills them all, and only when every one is written and flushed are they renamed into
// place, one after the other. A failure or a signal before that leaves every target as it was.
void writeFilesAtomically(const std::vector<std::filesystem::path>& targets,
                          const std::function<void(const std::vector<std::FILE*>& outs)>& write);

// The same for a text file.
void writeTextAtomically(const std::filesystem::path& target, const std::string& text,
                         ExistingTarget existing = ExistingTarget::Replace);

} // namespace nightdust::app
