// Links another user planted in a shared sticky folder (/tmp) lead none of the program's writes or reads
// astray, whether the link is the last name of a path or a folder on the way, whatever the system's
// fs.protected_symlinks says: the program holds the rule itself.

#include "app_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using apptest::readFile;
using apptest::TempFolder;
using apptest::writeFile;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

namespace {

constexpr uid_t NOBODY = 65534;

apptest::RunResult run(std::vector<std::string> args, const fs::path& folder) {
    args.push_back("--plugins");
    args.push_back(apptest::pluginFolder().string());
    return apptest::runProgram(args, folder);
}

std::optional<std::string> contentOf(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec)))
        return std::nullopt;
    return readFile(file);
}

// A shared folder S/ (sticky, anyone may write, root's) beside victim/, which its links lead to: a folder
// link and links to victim's document, mask image and image.
struct SharedFolder {
    TempFolder base;
    fs::path shared = base / "S";
    fs::path victim = base / "victim";
    const std::vector<std::string> links{"dirlink", "doc.json", "mask.png", "out.png"};

    SharedFolder() {
        fs::create_directories(shared);
        ::chmod(shared.c_str(), 01777);
        fs::create_directories(victim);
        EXPECT_EQ(run({"init", "victim/doc.json"}, base.path()).status, 0);
        EXPECT_EQ(run({"render", "-o", "victim/mask.png", "--width", "8", "--height", "4", "-q"}, base.path())
                      .status,
                  0);
        writeFile(victim / "out.png", "an image of the victim's");
        fs::create_symlink("../victim", shared / "dirlink");
        for (const char* name : {"doc.json", "mask.png", "out.png"})
            fs::create_symlink(std::string("../victim/") + name, shared / name);
        writeFile(base / "mask_on_the_way.json",
                  R"({"layers": [{"mask": {"shader": "image", "file": "S/dirlink/mask.png"}}]})");
        writeFile(base / "mask_last.json",
                  R"({"layers": [{"mask": {"shader": "image", "file": "S/mask.png"}}]})");
    }

    void ownLinks(uid_t owner) const {
        for (const std::string& link : links)
            EXPECT_EQ(::lchown((shared / link).c_str(), owner, owner), 0) << link;
    }
};

TEST(SharedFolder, AnotherUsersLinkIsNotFollowedOnAnyNameOfAPathAndTheFollowersIs) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a link another owner";
    const std::vector<std::string> small = {"--width", "8", "--height", "4", "--samples", "1", "-q"};
    const auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), small.begin(), small.end());
        return args;
    };
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* link;    // the link the message names
        const char* changed; // the file a followed link lets the command make or change
    } cases[] = {
        {"render output, folder on the way", with({"render", "-o", "S/dirlink/new.png"}), "S/dirlink",
         "victim/new.png"},
        {"render output, last name", with({"render", "-o", "S/out.png"}), "S/out.png", "victim/out.png"},
        {"cube faces, folder on the way",
         {"render", "-o", "S/dirlink/cube.png", "--projection", "cube", "--face-size", "4", "-q"},
         "S/dirlink",
         "victim/cube_nz.png"},
        {"init, folder on the way", {"init", "S/dirlink/new.json"}, "S/dirlink", "victim/new.json"},
        {"set, folder on the way",
         {"set", "S/dirlink/doc.json", "grade_gamma=2"},
         "S/dirlink",
         "victim/doc.json"},
        {"set, last name", {"set", "S/doc.json", "grade_gamma=3"}, "S/doc.json", "victim/doc.json"},
        {"press, last name", {"press", "S/doc.json", "add-layer"}, "S/doc.json", "victim/doc.json"},
        {"reading a document, folder on the way", with({"render", "S/dirlink/doc.json", "-o", "read.pfm"}),
         "S/dirlink", "read.pfm"},
        {"reading a document, last name", with({"render", "S/doc.json", "-o", "read.pfm"}), "S/doc.json",
         "read.pfm"},
        {"mask image, folder on the way", with({"render", "mask_on_the_way.json", "-o", "masked.pfm"}),
         "S/dirlink", "masked.pfm"},
        {"mask image, last name", with({"render", "mask_last.json", "-o", "masked.pfm"}), "S/mask.png",
         "masked.pfm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SharedFolder folder;
        const fs::path changed = folder.base / c.changed;
        const std::optional<std::string> before = contentOf(changed);

        folder.ownLinks(NOBODY);
        const apptest::RunResult refused = run(c.args, folder.base.path());
        EXPECT_EQ(refused.status, 1);
        EXPECT_THAT(refused.err,
                    HasSubstr(std::string("the symbolic link ") + c.link +
                              " belongs to another user in a shared folder; it is not followed"));
        EXPECT_EQ(contentOf(changed), before);
        EXPECT_EQ(folder.base.files(),
                  (std::vector<std::string>{"S", "mask_last.json", "mask_on_the_way.json", "victim"}));

        // The same links as the user's own (root's, who runs the program) are followed.
        folder.ownLinks(0);
        const apptest::RunResult followed = run(c.args, folder.base.path());
        EXPECT_EQ(followed.status, 0) << followed.err;
        EXPECT_NE(contentOf(changed), before);
    }
}

} // namespace
