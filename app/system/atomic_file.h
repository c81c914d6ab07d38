#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nightdust::app {

// What a write does when the target exists already.
enum class ExistingTarget {
    Replace, // the usual save
    Refuse,  // a new file only: one that appeared meanwhile is refused, not replaced
};

// Where the editor's writes may go. With a folder, every target must lie below it and is reached from
// it one name at a time without following any symbolic link (a link anywhere on the way, the target's
// own name included, is refused), checked at the moment the file is opened: a link planted after a
// request was checked is refused, not followed. The folder itself is reached by its path, through the
// links the rule of shared folders allows. Without one, paths are taken as the command line gives them.
using ConfinedTo = std::optional<std::filesystem::path>;

// Throws InputError naming the target unless writeFileAtomically can write it: its folder exists and,
// when the target exists (after following its symbolic links), it is a regular file with a single link
// that may be written and that keeps its owner when replaced. Commands call it before any work, so a
// target that would be refused is refused before anything is rendered or loaded.
void checkWritableTarget(const std::filesystem::path& target,
                         ExistingTarget existing = ExistingTarget::Replace,
                         const ConfinedTo& confinedTo = {});

// Writes a file so that readers see the old file or the whole new one, never a part:
// - the target is first resolved through its symbolic links, so a linked document is updated where it
//   lives and the link stays; as the kernel's protected-symlinks rule has it, a link in a sticky,
//   world-writable folder (/tmp) is followed only when it belongs to the user or to the folder's owner,
//   on every name of the path, each folder on the way as well as the last (host::followLinks);
// - a name longer than a file name may be is refused as such;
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
                         ExistingTarget existing = ExistingTarget::Replace,
                         const ConfinedTo& confinedTo = {});

// Several files as one set (the six faces of a cube): every target is checked and gets its temporary file
// first, `write` fills them all, and only when every one is written and flushed are they put into place,
// each exchanged with the file it replaces. When one cannot be put in place (a folder or a mount appeared
// at its name), those already placed are exchanged back: every target is as it was, all or none.
void writeFilesAtomically(const std::vector<std::filesystem::path>& targets,
                          const std::function<void(const std::vector<std::FILE*>& outs)>& write,
                          const ConfinedTo& confinedTo = {});

// For tests only: called just before the targets' folders are opened (after any earlier check), and
// before the k-th target of a set is put in place.
struct AtomicFileTestHooks {
    std::function<void()> beforeOpening;
    std::function<void(std::size_t k)> beforePlacing;
};
void setAtomicFileTestHooks(AtomicFileTestHooks hooks);

// The same for a text file.
void writeTextAtomically(const std::filesystem::path& target, const std::string& text,
                         ExistingTarget existing = ExistingTarget::Replace);

} // namespace nightdust::app
