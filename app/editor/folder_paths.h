#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

// The editor reaches files only below the document's folder: mask images and render outputs.
namespace nightdust::app::editor {

// Whether `relative`, a path the page sent, names something below `folder`: a relative path that does
// not climb out with "..", and whose existing part, symbolic links resolved, stays inside the folder.
bool isBelowFolder(const std::filesystem::path& folder, const std::string& relative);

// Image files (png, exr, jpg, jpeg, hdr) below `folder`, as relative paths with '/', sorted: at most
// `limit` of them, at most `depth` folders down (a/b/c/d/x.png is 4). Symbolic links are not followed,
// and paths that are not UTF-8 or hold a control character are left out: the page could not choose
// them.
std::vector<std::string> imageFilesBelow(const std::filesystem::path& folder, std::size_t limit = 1000,
                                         int depth = 4);

} // namespace nightdust::app::editor
