// The rule of shared folders as one walk of a path's names: which links it follows, which it refuses, and
// where a followed path leads.

#include <host/core/path_links.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

constexpr uid_t NOBODY = 65534;

// base/victim/file, and folders of every kind a link may be planted in.
struct Folders {
    fs::path base;
    Folders() {
        std::string pattern = (fs::temp_directory_path() / "nightdust-links-XXXXXX").string();
        base = ::mkdtemp(pattern.data());
        fs::create_directories(base / "victim");
        std::ofstream(base / "victim" / "file") << "victim's";
        const struct {
            const char* name;
            mode_t mode;
            uid_t owner;
        } folders[] = {
            {"shared", 01777, 0},              // /tmp as root has it
            {"nobodys_shared", 01777, NOBODY}, // a shared folder another user owns
            {"open", 0777, 0},                 // anyone may write, but not sticky
            {"sticky_closed", 01755, 0},       // sticky, but only its owner may write
        };
        for (const auto& f : folders) {
            fs::create_directory(base / f.name);
            ::chmod((base / f.name).c_str(), f.mode);
            if (::geteuid() == 0) {
                EXPECT_EQ(::chown((base / f.name).c_str(), f.owner, f.owner), 0);
            }
        }
    }
    ~Folders() {
        std::error_code ec;
        fs::remove_all(base, ec);
    }
    // A link in `folder` to `target`, owned by `owner`.
    fs::path link(const std::string& folder, const std::string& name, const std::string& target,
                  uid_t owner) const {
        const fs::path at = base / folder / name;
        fs::create_symlink(target, at);
        EXPECT_EQ(::lchown(at.c_str(), owner, owner), 0) << at;
        return at;
    }
};

TEST(PathLinks, ALinkIsFollowedInASharedFolderOnlyWhenItIsTheFollowersOrTheFolderOwners) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give links and folders other owners";
    const struct {
        const char* folder;
        uid_t linkOwner;
        bool followed;
    } cases[] = {
        {"shared", NOBODY, false},        {"shared", 0, true},
        {"nobodys_shared", NOBODY, true}, {"open", NOBODY, true},
        {"sticky_closed", NOBODY, true},
    };
    for (const auto& c : cases) {
        const Folders f;
        const std::string where = std::string(c.folder) + ", link of " + std::to_string(c.linkOwner);
        const fs::path dirLink = f.link(c.folder, "dirlink", "../victim", c.linkOwner);
        const fs::path fileLink = f.link(c.folder, "filelink", "../victim/file", c.linkOwner);
        // The link as a folder on the way, as the last name, and reached through a link of root's
        // outside any shared folder.
        fs::create_symlink(f.base / c.folder, f.base / "hop");
        for (const fs::path& path : {dirLink / "file", fileLink, f.base / "hop" / "dirlink" / "file"}) {
            const host::LinkWalk walk = host::followLinks(path);
            if (c.followed) {
                EXPECT_EQ(walk.problem, "") << where << ": " << path;
                EXPECT_EQ(walk.resolved, f.base / "victim" / "file") << where << ": " << path;
            } else {
                const fs::path refused = path == fileLink ? fileLink : f.base / c.folder / "dirlink";
                EXPECT_EQ(walk.problem, "the symbolic link " + refused.string() +
                                            " belongs to another user in a shared folder; it is not followed")
                    << where << ": " << path;
            }
        }
        // A new file only where nothing is: the last name is not followed, and so not refused, but a
        // folder on the way is.
        EXPECT_EQ(host::followLinks(fileLink, host::LastName::Kept).problem, "") << where;
        EXPECT_EQ(host::followLinks(fileLink, host::LastName::Kept).resolved, fileLink) << where;
        EXPECT_EQ(host::followLinks(dirLink / "new", host::LastName::Kept).problem.empty(), c.followed)
            << where;
    }
}

TEST(PathLinks, AFollowedPathLeadsWhereTheKernelTakesIt) {
    Folders f;
    fs::create_directories(f.base / "a" / "b");
    fs::create_symlink("a/b", f.base / "ab");                  // relative, through a folder
    fs::create_symlink("../victim/file", f.base / "a" / "up"); // relative to the link's own folder
    fs::create_symlink(f.base / "ab", f.base / "abs");         // absolute, to a link
    fs::create_symlink("loop", f.base / "loop");
    const struct {
        fs::path path;
        fs::path resolved;
    } cases[] = {
        {f.base / "a" / "up", f.base / "victim" / "file"},
        // ".." after a link climbs from where the link leads, as the kernel does, not lexically.
        {f.base / "ab" / ".." / "b", f.base / "a" / "b"},
        {f.base / "abs" / ".." / ".." / "victim" / "file", f.base / "victim" / "file"},
        // From the first name that does not exist on, the rest as given.
        {f.base / "abs" / "new" / "x.png", f.base / "a" / "b" / "new" / "x.png"},
    };
    for (const auto& c : cases) {
        const host::LinkWalk walk = host::followLinks(c.path);
        EXPECT_EQ(walk.problem, "") << c.path;
        EXPECT_EQ(walk.resolved, c.resolved) << c.path;
    }
    EXPECT_THAT(host::followLinks(f.base / "loop").problem, HasSubstr("too many levels of symbolic links"));
}

} // namespace
