// Writes that must not leave their folder: the editor's outputs reached without following links,
// links in shared sticky folders, and a set of files placed all or none.

#include "app_test_support.h"

#include <app/system/app_errors.h>
#include <app/system/atomic_file.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using apptest::readFile;
using apptest::TempFolder;
using apptest::writeFile;
using nightdust::app::AtomicFileTestHooks;
using nightdust::app::checkWritableTarget;
using nightdust::app::ConfinedTo;
using nightdust::app::ExistingTarget;
using nightdust::app::InputError;
using nightdust::app::setAtomicFileTestHooks;
using nightdust::app::writeFileAtomically;
using nightdust::app::writeFilesAtomically;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

namespace {

// Removes the hooks whatever the test does.
struct HooksSet {
    explicit HooksSet(AtomicFileTestHooks hooks) { setAtomicFileTestHooks(std::move(hooks)); }
    ~HooksSet() { setAtomicFileTestHooks({}); }
};

void writeBytes(std::FILE* out) {
    std::fputs("rendered", out);
}

// The document's folder `doc/` beside `out/`, which holds a file the editor must never touch.
struct Folders {
    TempFolder base;
    fs::path doc = base / "doc";
    fs::path out = base / "out";
    Folders() {
        fs::create_directories(doc / "renders");
        fs::create_directories(out);
        writeFile(out / "precious.png", "precious");
    }
    std::vector<std::string> outside() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(out))
            names.push_back(entry.path().filename().string());
        return names;
    }
};

TEST(ConfinedWrite, LinksAnywhereOnTheWayAreRefusedAndNothingLandsOutside) {
    const struct {
        const char* name;
        std::function<void(const Folders&)> plant;
        const char* target;
    } cases[] = {
        {"dangling link", [](const Folders& f) { fs::create_symlink("../out/new.png", f.doc / "d.png"); },
         "d.png"},
        {"link to a file outside",
         [](const Folders& f) { fs::create_symlink("../out/precious.png", f.doc / "p.png"); }, "p.png"},
        {"linked subfolder", [](const Folders& f) { fs::create_symlink("../out", f.doc / "sub"); },
         "sub/new.png"},
        {"link inside, to inside", [](const Folders& f) { fs::create_symlink("renders", f.doc / "inner"); },
         "inner/new.png"},
    };
    for (const auto& c : cases) {
        Folders f;
        c.plant(f);
        const fs::path target = f.doc / c.target;
        EXPECT_THROW(checkWritableTarget(target, ExistingTarget::Replace, f.doc), InputError) << c.name;
        try {
            writeFilesAtomically(
                {target}, [](const std::vector<std::FILE*>& outs) { writeBytes(outs[0]); }, f.doc);
            ADD_FAILURE() << c.name << ": written";
        } catch (const InputError& e) {
            EXPECT_THAT(e.what(), HasSubstr("symbolic link")) << c.name;
        }
        EXPECT_EQ(f.outside(), std::vector<std::string>{"precious.png"}) << c.name;
        EXPECT_EQ(readFile(f.out / "precious.png"), "precious") << c.name;
    }
    // Without links the write goes where it says, in subfolders too.
    Folders f;
    writeFileAtomically(f.doc / "renders" / "sky.png", writeBytes, ExistingTarget::Replace, f.doc);
    EXPECT_EQ(readFile(f.doc / "renders" / "sky.png"), "rendered");
    EXPECT_THROW(checkWritableTarget(f.base / "elsewhere.png", ExistingTarget::Replace, f.doc), InputError);
}

// The system's "File name too long" said what was wrong only in part, and the editor took such a name for
// one that leaves its folder: a name too long for a file is said to be, as the last name or a folder's,
// for the editor's confined writes and for the command line's.
TEST(ConfinedWrite, ANameTooLongForAFileIsSaidToBe) {
    const std::string name(300, 'n');
    const std::string limit = " is longer than the 255 bytes a file name may have";
    const struct {
        std::string target; // below the document's folder
        std::string why;
    } cases[] = {
        {name + ".png", "the name" + limit},
        {"renders/" + name + "/sky.png", "the folder name " + name + limit},
    };
    for (const auto& c : cases) {
        for (const bool confined : {true, false}) {
            Folders f;
            const fs::path target = f.doc / c.target;
            const ConfinedTo confinedTo = confined ? ConfinedTo(f.doc) : std::nullopt;
            const std::string expected = target.string() + ": cannot write: " + c.why;
            try {
                checkWritableTarget(target, ExistingTarget::Replace, confinedTo);
                ADD_FAILURE() << c.why << (confined ? ", confined" : "") << ": taken";
            } catch (const InputError& e) {
                EXPECT_EQ(e.what(), expected) << (confined ? "confined" : "");
            }
            try {
                writeFilesAtomically(
                    {target}, [](const std::vector<std::FILE*>& outs) { writeBytes(outs[0]); }, confinedTo);
                ADD_FAILURE() << c.why << (confined ? ", confined" : "") << ": written";
            } catch (const InputError& e) {
                EXPECT_EQ(e.what(), expected) << (confined ? "confined" : "");
            }
            EXPECT_TRUE(fs::is_empty(f.doc / "renders"));
        }
    }
}

// A subfolder swapped for a link after the request was checked, before the files are opened: the
// check that counts is the one made when opening, for one file and for each face of a set.
TEST(ConfinedWrite, ALinkPlantedAfterTheCheckIsRefusedWhenTheFileIsOpened) {
    for (const std::size_t count : {std::size_t{1}, std::size_t{6}}) {
        Folders f;
        writeFile(f.out / "face_2.png", "precious");
        std::vector<fs::path> targets;
        for (std::size_t k = 0; k < count; ++k)
            targets.push_back(f.doc / "renders" / ("face_" + std::to_string(k) + ".png"));
        for (const fs::path& target : targets)
            checkWritableTarget(target, ExistingTarget::Replace, f.doc);
        const HooksSet hooks({[&] {
                                  fs::remove_all(f.doc / "renders");
                                  fs::create_symlink("../out", f.doc / "renders");
                              },
                              {}});
        EXPECT_THROW(writeFilesAtomically(
                         targets,
                         [](const std::vector<std::FILE*>& outs) {
                             for (std::FILE* out : outs)
                                 writeBytes(out);
                         },
                         f.doc),
                     InputError)
            << count;
        EXPECT_EQ(f.outside().size(), 2u) << count;
        EXPECT_EQ(readFile(f.out / "face_2.png"), "precious") << count;
    }
}

// Root writing through a link that another user put in /tmp-like folder would replace any file.
TEST(ConfinedWrite, LinksOfOtherUsersInSharedStickyFoldersAreNotFollowed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a link another owner";
    TempFolder base;
    const fs::path shared = base / "shared";
    fs::create_directories(shared);
    ::chmod(shared.c_str(), 01777);
    writeFile(base / "root_file", "root's");
    const uid_t nobody = 65534;
    fs::create_symlink(base / "root_file", shared / "sky.png");
    ASSERT_EQ(::lchown((shared / "sky.png").c_str(), nobody, nobody), 0);
    try {
        writeFileAtomically(shared / "sky.png", writeBytes);
        ADD_FAILURE() << "followed another user's link";
    } catch (const InputError& e) {
        EXPECT_THAT(e.what(), HasSubstr("belongs to another user"));
    }
    EXPECT_EQ(readFile(base / "root_file"), "root's");

    // The folder's owner's link, and any link outside a sticky folder, are followed as before.
    ASSERT_EQ(::lchown((shared / "sky.png").c_str(), 0, 0), 0);
    writeFileAtomically(shared / "sky.png", writeBytes);
    EXPECT_EQ(readFile(base / "root_file"), "rendered");
    ::chmod(shared.c_str(), 0777);
    ASSERT_EQ(::lchown((shared / "sky.png").c_str(), nobody, nobody), 0);
    writeFileAtomically(shared / "sky.png", [](std::FILE* out) { std::fputs("again", out); });
    EXPECT_EQ(readFile(base / "root_file"), "again");
}

// When a later file of a set cannot be put in place, the ones already placed are put back.
TEST(ConfinedWrite, ASetOfFilesIsPlacedAllOrNone) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> spoil; // what appears at the last name meanwhile
        bool lastExisted;
    } cases[] = {
        {"a folder over an old file",
         [](const fs::path& file) {
             fs::remove(file);
             fs::create_directory(file);
         },
         true},
        {"a folder where there was nothing", [](const fs::path& file) { fs::create_directory(file); }, false},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        std::vector<fs::path> targets;
        for (int k = 0; k < 6; ++k) {
            targets.push_back(folder / ("sky_" + std::to_string(k) + ".png"));
            if (k % 2 == 0 || (k == 5 && c.lastExisted))
                writeFile(targets.back(), "old " + std::to_string(k));
        }
        const HooksSet hooks({{}, [&](std::size_t k) {
                                  if (k == 5)
                                      c.spoil(targets[5]);
                              }});
        try {
            writeFilesAtomically(targets, [](const std::vector<std::FILE*>& outs) {
                for (std::FILE* out : outs)
                    writeBytes(out);
            });
            ADD_FAILURE() << c.name << ": the set was written";
        } catch (const InputError& e) {
            EXPECT_THAT(e.what(), HasSubstr("no file of the set was replaced")) << c.name;
        }
        // The folder that took the last name stays; no new face, no temporary file.
        EXPECT_EQ(folder.files(),
                  (std::vector<std::string>{"sky_0.png", "sky_2.png", "sky_4.png", "sky_5.png"}))
            << c.name;
        for (int k = 0; k < 5; k += 2)
            EXPECT_EQ(readFile(targets[k]), "old " + std::to_string(k)) << c.name << " " << k;
    }
    // Undisturbed, the whole set replaces the old files and leaves nothing else behind.
    TempFolder folder;
    std::vector<fs::path> targets{folder / "a.png", folder / "b.png"};
    writeFile(targets[0], "old");
    writeFilesAtomically(targets, [](const std::vector<std::FILE*>& outs) {
        for (std::FILE* out : outs)
            writeBytes(out);
    });
    EXPECT_EQ(folder.files(), (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_EQ(readFile(targets[0]), "rendered");
}

} // namespace
