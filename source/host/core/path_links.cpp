#include "host/core/path_links.h"

#if !defined(_WIN32)
#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>
#endif

namespace host {

#if defined(_WIN32)

LinkWalk followLinks(const std::filesystem::path& path, LastName) {
    return {path, {}};
}

#else

namespace {

namespace fs = std::filesystem;

// As many links as the kernel follows before it gives up with ELOOP.
constexpr int MAX_LINK_HOPS = 40;

bool sharedFolder(const struct stat& folder) {
    return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

// Where a link leads, or false with errno set.
bool readLink(const fs::path& link, std::size_t sizeHint, std::string& target) {
    std::vector<char> buffer(sizeHint + 2);
    for (;;) {
        const ssize_t got = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (got < 0)
            return false;
        if (static_cast<std::size_t>(got) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(got));
            return true;
        }
        // The link was replaced by a longer one meanwhile.
        buffer.resize(buffer.size() * 2);
    }
}

fs::path withRest(fs::path path, const std::deque<std::string>& rest) {
    for (const std::string& name : rest)
        path /= name;
    return path;
}

} // namespace

LinkWalk followLinks(const fs::path& path, LastName last) {
    // The names still to walk, front first: the given path's, then those of each link followed.
    std::deque<std::string> rest;
    for (const fs::path& name : path.relative_path())
        rest.push_back(name.string());
    // What has been walked: real folders only, so ".." can be taken lexically, as the kernel takes it.
    fs::path walked = path.root_path();
    int hops = 0;
    while (!rest.empty()) {
        const std::string name = rest.front();
        rest.pop_front();
        if (name.empty() || name == ".") {
            if (rest.empty() && name.empty())
                walked /= ""; // a trailing slash: the path names a folder
            continue;
        }
        if (name == "..") {
            if (walked.empty() || walked.filename() == "..")
                walked /= "..";
            else
                walked = walked.parent_path();
            continue;
        }
        const fs::path next = walked / name;
        struct stat info {};
        if (::lstat(next.c_str(), &info) != 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                return {withRest(next, rest), {}}; // a new file, or a missing folder that its user names
            return {withRest(next, rest), std::strerror(errno)};
        }
        if (!S_ISLNK(info.st_mode) || (rest.empty() && last == LastName::Kept)) {
            walked = next;
            if (!S_ISDIR(info.st_mode) && !rest.empty())
                return {withRest(walked, rest), {}}; // not a folder: whoever opens the path is told so
            continue;
        }
        struct stat folder {};
        const fs::path folderPath = walked.empty() ? fs::path(".") : walked;
        if (::stat(folderPath.c_str(), &folder) == 0 && sharedFolder(folder) && info.st_uid != ::geteuid() &&
            info.st_uid != folder.st_uid)
            return {withRest(next, rest),
                    "the symbolic link " + next.string() +
                        " belongs to another user in a shared folder; it is not followed"};
        if (++hops > MAX_LINK_HOPS)
            return {withRest(next, rest), "too many levels of symbolic links"};
        std::string target;
        if (!readLink(next, static_cast<std::size_t>(info.st_size), target))
            return {withRest(next, rest), std::strerror(errno)};
        const fs::path leadsTo(target);
        if (leadsTo.is_absolute())
            walked = leadsTo.root_path();
        const fs::path names = leadsTo.relative_path();
        for (auto it = names.end(); it != names.begin();) {
            --it;
            rest.push_front(it->string());
        }
    }
    return {walked, {}};
}

#endif

} // namespace host
