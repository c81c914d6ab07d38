#pragma once

#include <string>
#include <vector>

namespace host::imagereaders {

// "cannot load image "PATH": WHAT", the one-line form of every image loading failure.
std::string loadFailure(const std::string& path, const std::string& what);

// Reads the whole of a regular file into `bytes`. Anything else (a folder, a device, a pipe) is refused
// before a byte is read; on failure `reason` says why, without the path.
bool readRegularFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& reason);

// readRegularFile for a loader: on failure (out of memory included) `error` is the whole message,
// naming the file.
bool readImageFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error);

} // namespace host::imagereaders
