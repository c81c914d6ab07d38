#include "app/editor/folder_paths.h"

#include "app/system/message_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <string_view>
#include <system_error>

namespace nightdust::app::editor {

namespace fs = std::filesystem;

namespace {

// Compares whole path components, not characters: /a/bc is not inside /a/b, though its text starts
// the same. Equal paths count as inside, so a caller that wants strictly below must rule that out
// itself.
bool isInside(const fs::path& inner, const fs::path& outer) {
    auto [end, _] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return end == outer.end();
}

// A name the page can send back as it was listed: JSON text is UTF-8, and no value holds a control
// character. Any other name would be listed with replacement characters, and could not be chosen.
bool isChoosableName(const std::string& name) {
    return isUtf8(name) && std::none_of(name.begin(), name.end(), [](char c) {
               return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
           });
}

bool isImageName(const fs::path& file) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static constexpr std::array<std::string_view, 5> IMAGES{".png", ".exr", ".jpg", ".jpeg", ".hdr"};
    return std::find(IMAGES.begin(), IMAGES.end(), extension) != IMAGES.end();
}

} // namespace

bool isBelowFolder(const fs::path& folder, const std::string& relative) {
    if (relative.empty() || relative.find('\0') != std::string::npos)
        return false;
    const fs::path path(relative);
    if (path.is_absolute() || path.has_root_name() || path.has_root_directory())
        return false;
    const fs::path normal = path.lexically_normal();
    if (normal.empty() || *normal.begin() == "..")
        return false;
    std::error_code ec;
    const fs::path root = fs::canonical(folder, ec);
    if (ec)
        return false;
    // Links are resolved as far as the path exists: one leading out of the folder is refused. From a
    // name too long for any file on, nothing can exist, and the system would refuse to look it up: a
    // name the writer then refuses in words of its own, not a path outside the folder.
    fs::path existing = root;
    fs::path beyond;
    for (const fs::path& name : normal)
        (beyond.empty() && name.native().size() <= NAME_MAX ? existing : beyond) /= name;
    fs::path resolved = fs::weakly_canonical(existing, ec);
    if (ec)
        return false;
    if (!beyond.empty())
        resolved /= beyond;
    return resolved != root && isInside(resolved, root);
}

std::vector<std::string> imageFilesBelow(const fs::path& folder, std::size_t limit, int depth) {
    std::vector<std::string> files;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec)
        return files;
    for (const fs::recursive_directory_iterator end; it != end && files.size() < limit; it.increment(ec)) {
        if (ec)
            break;
        const fs::directory_entry& entry = *it;
        // A link is never followed: it may lead anywhere.
        if (entry.is_symlink(ec))
            continue;
        const std::string name = entry.path().filename().string();
        if (entry.is_directory(ec)) {
            // Nothing below a folder whose name cannot be chosen can be either.
            if (it.depth() >= depth || !isChoosableName(name))
                it.disable_recursion_pending();
            continue;
        }
        if (entry.is_regular_file(ec) && isImageName(entry.path()) && isChoosableName(name))
            files.push_back(entry.path().lexically_relative(folder).generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace nightdust::app::editor
