#pragma once

#include "host/core/host_api.h"

#include <optional>
#include <string>
#include <vector>

namespace host::imagereaders {

// "cannot load image "PATH": WHAT", the one-line form of every image loading failure.
std::string loadFailure(const std::string& path, const std::string& what);

// From now on every image file is read only from below `folder` (an absolute path), opened one name at a
// time from it without following any link, so that no link planted in the folder, nor a subfolder
// swapped for one, leads a read outside it; nullopt lifts that. The editor confines reads to its
// document's folder; the command line reads the paths its documents name.
HOST_API void confineImageFiles(std::optional<std::string> folder);

// Reads the whole of a regular file into `bytes`. Anything else (a folder, a device, a pipe) is refused
// before a byte is read, and so is a path through a link the rule of shared folders does not let be
// followed (followLinks); on failure `reason` says why, without the path.
bool readRegularFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& reason);

// readRegularFile for a loader: on failure (out of memory included) `error` is the whole message,
// naming the file.
bool readImageFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error);

} // namespace host::imagereaders
