#pragma once

#include "host/core/host_api.h"

#include <filesystem>
#include <string>

namespace host {

// Whether a path's last name is followed when it is a symbolic link. A folder on the way always is.
enum class LastName {
    Followed, // reading a file or replacing one: the file the links lead to
    Kept,     // making a new file only where nothing is: a link there counts as a file
};

struct LinkWalk {
    // The path with every link that was followed replaced by where it leads; from the first name that
    // does not exist on, the rest as given.
    std::filesystem::path resolved;
    // Empty when the path may be used, else why not, without the path itself: "the symbolic link
    // /tmp/d belongs to another user in a shared folder; it is not followed", "too many levels of
    // symbolic links", or what the system answered.
    std::string problem;
};

// Follows a path's symbolic links one name at a time as the kernel does, holding every one of them,
// the last name as much as each folder on the way, to the kernel's protected-symlinks rule whatever the
// system's setting (fs.protected_symlinks): in a sticky folder anyone may write to (/tmp), a link is
// followed only when it belongs to the user following it or to the folder's owner. Another user could
// otherwise steer a write or a read anywhere through a link planted there. Every file the program reads
// or writes by a path it was given is checked by this first. Windows has no such folders: the path is
// returned as it is.
HOST_API LinkWalk followLinks(const std::filesystem::path& path, LastName last = LastName::Followed);

} // namespace host
