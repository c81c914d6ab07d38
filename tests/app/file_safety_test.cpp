// The program's files under attack and contention: planted links, odd targets, edits at once, input
// that never ends or is far too large, and document text that would steer the terminal.

#include "app_test_support.h"

#include <program_launcher.h>

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using apptest::readFile;
using apptest::TempFolder;
using apptest::writeFile;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Takes the arguments by value, so adding the plugin folder at the end never changes a caller's
// list; tables such as `commands` can pass their vectors straight in. The program runs in
// `folder`, which is why the tests name documents by relative paths.
apptest::RunResult run(std::vector<std::string> args, const std::filesystem::path& folder) {
    args.push_back("--plugins");
    args.push_back(apptest::pluginFolder().string());
    return apptest::runProgram(args, folder);
}

// Text that isn't valid JSON makes parse throw, so each use also checks that the file was left
// whole.
nlohmann::json readJson(const std::filesystem::path& file) {
    return nlohmann::json::parse(readFile(file));
}

// "[{}, {}, ...]": a list of empty layers.
std::string layerList(int count) {
    // Only the first element goes without the leading comma: a count of 3 gives "[{}, {}, {}]" and
    // 0 gives "[]".
    std::string text = "[";
    for (int i = 0; i < count; ++i)
        text += i == 0 ? "{}" : ", {}";
    return text + "]";
}

std::string layersDocument(int count) {
    return "{\"layers\": " + layerList(count) + "}";
}

// Uses lstat, so a link is described itself and not the file it leads to. If the call fails, the
// test is marked failed but goes on with a zeroed struct. The word struct must stay in the return
// type, because the function stat hides the type's name.
struct stat statOf(const std::filesystem::path& file) {
    struct stat info {};
    EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
    return info;
}

// The process ids the next programs will most likely get: the old temporary names were built from them.
std::vector<long> upcomingProcessIds(int count) {
    // Linux keeps the last process id it handed out here. With 500 in the file and a count of 3
    // the result is 501, 502, 503; if the file can't be read, `last` stays 0 and the ids start at
    // 1.
    std::ifstream in("/proc/sys/kernel/ns_last_pid");
    long last = 0;
    in >> last;
    std::vector<long> ids;
    for (long id = last + 1; id <= last + count; ++id)
        ids.push_back(id);
    return ids;
}

// Every name the old scheme (".NAME.tmp-PID-N") would have used for a while, as links to `victim`.
void plantLinksAtOldTemporaryNames(const std::filesystem::path& folder, const std::string& name,
                                   const std::filesystem::path& victim) {
    // Plants 400 times 3, or 1200 links per call, named like ".doc.json.tmp-501-0". create_symlink
    // throws if a name is taken, so call this only once for a given name in a folder.
    for (long id : upcomingProcessIds(400))
        for (int n = 0; n < 3; ++n)
            std::filesystem::create_symlink(
                victim, folder / ("." + name + ".tmp-" + std::to_string(id) + "-" + std::to_string(n)));
}

// The names in a folder that are not planted links.
std::vector<std::string> unplantedFiles(const TempFolder& folder) {
    // Filters on ".tmp-" anywhere in the name, which matches what plantLinksAtOldTemporaryNames
    // creates.
    std::vector<std::string> names;
    for (const std::string& name : folder.files())
        if (name.find(".tmp-") == std::string::npos)
            names.push_back(name);
    return names;
}

TEST(FileSafety, LinksPlantedAtTheOldTemporaryNamesAreNeverFollowed) {
    TempFolder folder;
    TempFolder elsewhere;
    // Lives in a second folder so that it stays out of the listing compared at the end.
    const std::filesystem::path victim = elsewhere / "victim";
    writeFile(victim, "precious");
    ::chmod(victim.c_str(), 0600);
    ASSERT_EQ(run({"init", "doc.json"}, folder.path()).status, 0);
    // Planted after init has run, so that the ids are counted from beyond init's own process and
    // cover the commands that follow.
    plantLinksAtOldTemporaryNames(folder.path(), "doc.json", victim);
    plantLinksAtOldTemporaryNames(folder.path(), "sky.png", victim);
    plantLinksAtOldTemporaryNames(folder.path(), "new.json", victim);

    // Pairs each command with the file it must leave behind, covering a changed document, an image
    // and a newly created document.
    const struct {
        std::vector<std::string> args;
        const char* written;
    } commands[] = {
        {{"set", "doc.json", "grade_gamma=3"}, "doc.json"},
        {{"press", "doc.json", "add-layer"}, "doc.json"},
        {{"render", "doc.json", "-o", "sky.png", "--width", "8", "--height", "4", "--quiet"}, "sky.png"},
        {{"init", "new.json"}, "new.json"},
    };
    for (const auto& command : commands) {
        const auto result = run(command.args, folder.path());
        EXPECT_EQ(result.status, 0) << command.args[0] << ": " << result.err;
        // symlink_status looks at the name itself. Following it would let a link to the victim
        // pass as a regular file.
        EXPECT_TRUE(
            std::filesystem::is_regular_file(std::filesystem::symlink_status(folder / command.written)))
            << command.written;
    }
    EXPECT_EQ(readFile(victim), "precious");
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(statOf(victim).st_mode & 07777, 0600u);
    EXPECT_EQ(readJson(folder / "doc.json")["grade_gamma"], 3.0);
    // The document init writes has one layer and the press adds another, so 2 shows that both
    // edits of doc.json survived.
    EXPECT_EQ(readJson(folder / "doc.json")["layers"].size(), 2u);
    // The extra parentheses keep the commas inside the braces from being read as separators of
    // macro arguments.
    EXPECT_EQ(unplantedFiles(folder), (std::vector<std::string>{"doc.json", "new.json", "sky.png"}));
}

// The probe as a tester ran it: a link at the name the program's own process id gave, no guessing.
TEST(FileSafety, ALinkAtTheNameOfTheProgramsOwnProcessIsNotFollowed) {
    TempFolder folder;
    writeFile(folder / "victim", "precious");
    ASSERT_EQ(run({"init", "doc.json"}, folder.path()).status, 0);
    testsupport::Launch launch;
    launch.program = "sh";
    // After the script, sh receives the program's path as $0 and the plugin folder as $1. exec
    // replaces the shell without changing its process id, so $$ in the link's name is the id the
    // program then runs under. If ln fails, the program isn't started and the status check fails.
    launch.args = {
        "-c", "ln -s victim .doc.json.tmp-$$-0 && exec \"$0\" set doc.json grade_gamma=3 --plugins \"$1\"",
        apptest::programPath().string(), apptest::pluginFolder().string()};
    launch.folder = folder.path();
    const testsupport::ProgramRun result = testsupport::launch(launch);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(folder / "victim"), "precious");
    EXPECT_EQ(readJson(folder / "doc.json")["grade_gamma"], 3.0);
}

TEST(FileSafety, ASymlinkedDocumentIsUpdatedWhereItLivesAndTheLinksStay) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "real");
    ASSERT_EQ(run({"init", "real/doc.json"}, folder.path()).status, 0);
    ::chmod((folder / "real" / "doc.json").c_str(), 0640);
    // A relative link to a relative link, and an absolute one.
    std::filesystem::create_symlink("real/doc.json", folder / "first.json");
    // second.json leads to first.json, which leads to real/doc.json, so an edit by this name has
    // to pass through two links.
    std::filesystem::create_symlink("first.json", folder / "second.json");
    std::filesystem::create_symlink(folder / "real" / "doc.json", folder / "absolute.json");

    // Each edit enters by a different link, and all three must add up in the one real file.
    EXPECT_EQ(run({"set", "second.json", "grade_gamma=2"}, folder.path()).status, 0);
    EXPECT_EQ(run({"set", "absolute.json", "layers.0.density=4"}, folder.path()).status, 0);
    EXPECT_EQ(run({"press", "first.json", "add-layer"}, folder.path()).status, 0);

    const nlohmann::json document = readJson(folder / "real" / "doc.json");
    EXPECT_EQ(document.at("grade_gamma"), 2.0);
    EXPECT_EQ(document.at("layers").at(0).at("density"), 4.0);
    EXPECT_EQ(document.at("layers").size(), 2u);
    // read_symlink returns the stored text of the link, so this fails if a save replaced the link
    // or rewrote where it points.
    EXPECT_EQ(std::filesystem::read_symlink(folder / "second.json"), "first.json");
    EXPECT_EQ(std::filesystem::read_symlink(folder / "first.json"), "real/doc.json");
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "absolute.json"));
    EXPECT_EQ(statOf(folder / "real" / "doc.json").st_mode & 07777, 0640u);
    // Exactly these four entries: a temporary file left beside the links would show up here.
    EXPECT_EQ(folder.files(),
              (std::vector<std::string>{"absolute.json", "first.json", "real", "second.json"}));
    EXPECT_EQ(std::filesystem::directory_iterator(folder / "real")->path().filename(), "doc.json");
}

// Masks are found beside the file the links lead to, where saves write it: by any name, one image.
TEST(FileSafety, ALinkedDocumentFindsItsMasksBesideTheRealFile) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "real");
    ASSERT_EQ(
        run({"render", "-o", "real/mask.png", "--width", "8", "--height", "8", "-q"}, folder.path()).status,
        0);
    // The mask is named relative to the document and exists only in real/. Looking for it beside
    // link.json would find nothing.
    writeFile(folder / "real" / "doc.json",
              R"({"layers": [{"density": 3, "mask": {"shader": "image", "file": "mask.png"}}]})");
    std::filesystem::create_symlink("real/doc.json", folder / "link.json");
    for (const char* document : {"real/doc.json", "link.json"}) {
        // The first four letters of the document's name give the output name: real/doc.json
        // renders to real.pfm and link.json to link.pfm. Both runs use the same size and sample
        // count, because the files are compared byte for byte.
        const auto r = run({"render", document, "-o", std::string(document).substr(0, 4) + ".pfm", "--width",
                            "16", "--height", "8", "--samples", "1", "-q"},
                           folder.path());
        EXPECT_EQ(r.status, 0) << document << ": " << r.err;
    }
    EXPECT_EQ(readFile(folder / "link.pfm"), readFile(folder / "real.pfm"));
}

TEST(FileSafety, SavingKeepsTheModeAndOwnerOfTheDocument) {
    TempFolder folder;
    ASSERT_EQ(run({"init", "doc.json"}, folder.path()).status, 0);
    ::chmod((folder / "doc.json").c_str(), 0600);
    // Only root can give the file away; it must then stay another user's.
    const bool root = ::geteuid() == 0;
    // Without root the test still checks the mode; the owner checks here and below are then
    // skipped.
    if (root) {
        ASSERT_EQ(::chown((folder / "doc.json").c_str(), 4321, 4321), 0);
    }
    const auto result = run({"set", "doc.json", "grade_gamma=2"}, folder.path());
    ASSERT_EQ(result.status, 0) << result.err;
    const struct stat info = statOf(folder / "doc.json");
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    if (root) {
        EXPECT_EQ(info.st_uid, 4321u);
        EXPECT_EQ(info.st_gid, 4321u);
    }
    EXPECT_EQ(readJson(folder / "doc.json")["grade_gamma"], 2.0);
}

// Targets a save must not replace: each is refused with a message naming it, and stays as it was.
TEST(FileSafety, HardLinkedReadOnlyAndSpecialTargetsAreRefused) {
    TempFolder folder;
    ASSERT_EQ(run({"init", "doc.json"}, folder.path()).status, 0);
    const std::string original = readFile(folder / "doc.json");
    writeFile(folder / "old.png", "old image");

    // Each case: a name prepared in a fresh state, the commands that must refuse it, the reason.
    const struct {
        const char* name;
        const char* why;
        // Creates the target at the given path. It runs inside the loop, just before the state is
        // recorded with statOf.
        std::function<void(const std::filesystem::path&)> prepare;
    } targets[] = {
        {"linked.json", "hard links",
         [&](const std::filesystem::path& p) { std::filesystem::create_hard_link(folder / "doc.json", p); }},
        {"readonly.json", "read-only",
         [&](const std::filesystem::path& p) {
             // The content must be written before the mode is taken down to 0444, since an
             // ordinary user couldn't open the file for writing afterwards.
             writeFile(p, original);
             ::chmod(p.c_str(), 0444);
         }},
        {"pipe.json", "a pipe",
         [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
        {"folder.json", "a folder",
         [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
    };
    for (const auto& target : targets) {
        const std::filesystem::path path = folder / target.name;
        target.prepare(path);
        const struct stat before = statOf(path);
        // The refusal must hold for an edit, a button press and a forced init alike, all against
        // the same target without preparing it again.
        for (const std::vector<std::string>& args : {
                 std::vector<std::string>{"set", target.name, "grade_gamma=2"},
                 std::vector<std::string>{"press", target.name, "add-layer"},
                 std::vector<std::string>{"init", target.name, "--force"},
             }) {
            const auto result = run(args, folder.path());
            EXPECT_EQ(result.status, 1) << args[0] << " " << target.name;
            EXPECT_THAT(result.err, HasSubstr(target.name)) << args[0];
            EXPECT_THAT(result.err, HasSubstr(target.why)) << args[0] << ": " << result.err;
        }
        const struct stat after = statOf(path);
        // Saving by renaming a new file into place would give the name another inode, even if the
        // content came out the same.
        EXPECT_EQ(after.st_ino, before.st_ino) << target.name;
        EXPECT_EQ(after.st_mode, before.st_mode) << target.name;
        // Only regular files are read back: opening the pipe with no writer would block the test,
        // and a folder has no content to compare.
        if (S_ISREG(after.st_mode)) {
            EXPECT_EQ(readFile(path), original) << target.name;
        }
    }
    // The two names are doc.json and linked.json. Replacing either one by a new file would have
    // brought the count down to 1.
    EXPECT_EQ(statOf(folder / "doc.json").st_nlink, 2u);

    // An image target is checked before anything renders.
    std::filesystem::create_hard_link(folder / "old.png", folder / "linked.png");
    ::mkfifo((folder / "pipe.png").c_str(), 0644);
    writeFile(folder / "readonly.png", "old image");
    ::chmod((folder / "readonly.png").c_str(), 0444);
    for (const char* image : {"linked.png", "pipe.png", "readonly.png"}) {
        const auto result =
            run({"render", "-o", image, "--width", "4", "--height", "4", "--quiet"}, folder.path());
        EXPECT_EQ(result.status, 1) << image;
        EXPECT_THAT(result.err, HasSubstr(image));
        EXPECT_THAT(result.err, Not(HasSubstr("minval"))) << "rendered before refusing " << image;
    }
    // old.png and linked.png are the same file, so anything written through linked.png would show
    // here.
    EXPECT_EQ(readFile(folder / "old.png"), "old image");
    EXPECT_EQ(readFile(folder / "readonly.png"), "old image");
    // A refused command must not leave a temporary file behind either.
    for (const std::string& name : folder.files())
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST(FileSafety, InitNeverReplacesAFileOrFollowsALink) {
    TempFolder folder;
    writeFile(folder / "taken.json", "mine");
    // The link's target doesn't exist. A check that follows links would take the name as free, and
    // creating the file through it would make nowhere.json.
    std::filesystem::create_symlink("nowhere.json", folder / "dangling.json");
    for (const char* name : {"taken.json", "dangling.json"}) {
        const auto result = run({"init", name}, folder.path());
        EXPECT_EQ(result.status, 1) << name;
        EXPECT_THAT(result.err, HasSubstr(std::string(name) + ": already exists"));
    }
    EXPECT_EQ(readFile(folder / "taken.json"), "mine");
    EXPECT_FALSE(std::filesystem::exists(folder / "nowhere.json"));

    // Many at once on one new name: exactly one creates it, the others find it there.
    constexpr int RUNS = 12;
    // Sized before the threads start, so each one writes its own element without a lock and the
    // vector never moves its storage. The results are read only after the joins.
    std::vector<apptest::RunResult> results(RUNS);
    std::vector<std::thread> runs;
    for (int i = 0; i < RUNS; ++i)
        runs.emplace_back([&, i] { results[i] = run({"init", "race.json"}, folder.path()); });
    for (std::thread& t : runs)
        t.join();
    int created = 0;
    for (const auto& result : results) {
        // The comparison counts as 1 for a run that succeeded and 0 otherwise.
        created += result.status == 0;
        if (result.status != 0) {
            EXPECT_EQ(result.status, 1);
            EXPECT_THAT(result.err, HasSubstr("race.json: already exists"));
        }
    }
    EXPECT_EQ(created, 1);
    // The winner's file must be complete JSON, not a mixture of what several runs wrote.
    EXPECT_NO_THROW(readJson(folder / "race.json"));
    EXPECT_EQ(folder.files(), (std::vector<std::string>{"dangling.json", "race.json", "taken.json"}));
}

// Each of the 32 programs changes a different layer of one document. If two read the same state
// and both saved, the later save would drop the earlier change, so every layer has to be checked.
TEST(FileSafety, EditsRunningAtOnceAllReachTheDocument) {
    TempFolder folder;
    constexpr int EDITS = 32;
    writeFile(folder / "doc.json", layersDocument(EDITS));
    std::vector<apptest::RunResult> results(EDITS);
    std::vector<std::thread> edits;
    for (int i = 0; i < EDITS; ++i)
        edits.emplace_back([&, i] {
            // Run 5 sets layers.5.density=5.5. The wait of 300 seconds is generous because the
            // last program may have to queue behind 31 others.
            results[i] = run({"set", "doc.json",
                              "layers." + std::to_string(i) + ".density=" + std::to_string(i) + ".5",
                              "--lock-wait", "300"},
                             folder.path());
        });
    for (std::thread& t : edits)
        t.join();
    for (const auto& result : results)
        EXPECT_EQ(result.status, 0) << result.err;
    const nlohmann::json document = readJson(folder / "doc.json");
    ASSERT_EQ(document.at("layers").size(), static_cast<std::size_t>(EDITS));
    // The layers start out empty, so a lost edit reads as the default -1, which no edit writes.
    // Halves are exact in floating point, so plain equality works.
    for (int i = 0; i < EDITS; ++i)
        EXPECT_EQ(document.at("layers").at(i).value("density", -1.0), i + 0.5) << "layer " << i;
    EXPECT_EQ(folder.files(), std::vector<std::string>{"doc.json"});
}

// Another program holding the lock (the editor, say) as the lock's users do: flock on the document.
class HeldLock {
public:
    // Not inherited by the programs the test starts, which would hold the lock on with it.
    explicit HeldLock(const std::filesystem::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
        // Blocks until the lock is granted. If the file couldn't be opened, flock fails on the
        // invalid descriptor and the test is marked failed.
        EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
    }
    ~HeldLock() { release(); }
    // Closing the descriptor gives up the lock, as no other descriptor shares it. Setting it to -1
    // lets the destructor run after an explicit release without closing anything twice.
    void release() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

TEST(FileSafety, AnEditWaitsABoundedTimeForTheLockAndThenFails) {
    TempFolder folder;
    ASSERT_EQ(run({"init", "doc.json"}, folder.path()).status, 0);
    const std::string original = readFile(folder / "doc.json");
    {
        // The inner block ends the lock's life before the last run, which repeats the first
        // command and must now succeed.
        HeldLock lock(folder / "doc.json");
        for (const std::vector<std::string>& args : {
                 std::vector<std::string>{"set", "doc.json", "grade_gamma=2", "--lock-wait", "0.3"},
                 std::vector<std::string>{"press", "doc.json", "add-layer", "--lock-wait", "0.3"},
             }) {
            const auto result = run(args, folder.path());
            EXPECT_EQ(result.status, 1) << args[0];
            EXPECT_THAT(result.err,
                        HasSubstr("doc.json: another program is editing it (still locked after 0.3 s)"));
        }
        // An edit that gave up waiting must leave the document byte for byte as it was.
        EXPECT_EQ(readFile(folder / "doc.json"), original);
    }
    EXPECT_EQ(run({"set", "doc.json", "grade_gamma=2", "--lock-wait", "0.3"}, folder.path()).status, 0);
}

// The holder before us saves by putting a new file in place: the waiting edit must apply to that file,
// not to the one it was waiting on.
TEST(FileSafety, AnEditThatWaitedWorksOnTheDocumentTheHolderSaved) {
    TempFolder folder;
    ASSERT_EQ(run({"init", "doc.json"}, folder.path()).status, 0);
    // Taken before the thread starts, so the edit can't get to the document first.
    HeldLock lock(folder / "doc.json");
    apptest::RunResult waited;
    std::thread edit([&] { waited = run({"set", "doc.json", "layers.0.density=7"}, folder.path()); });
    // Gives the program time to start and reach the lock. On a slow machine it may arrive later
    // and find the new file already in place; the expected result is the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    nlohmann::json saved = readJson(folder / "doc.json");
    saved["grade_gamma"] = 2.5;
    // Written as a separate file and then renamed over doc.json, so the name leads to a new inode
    // while the lock remains on the previous one.
    writeFile(folder / "next.json", saved.dump());
    std::filesystem::rename(folder / "next.json", folder / "doc.json");
    // Must come after the rename: released earlier, the edit could save first and then be
    // overwritten by the holder's file. `waited` may be read only after the join.
    lock.release();
    edit.join();
    EXPECT_EQ(waited.status, 0) << waited.err;
    const nlohmann::json document = readJson(folder / "doc.json");
    // 2.5 comes from the holder and 7 from the waiting edit. An edit based on the content from
    // before the rename would lose the 2.5.
    EXPECT_EQ(document.at("grade_gamma"), 2.5);
    EXPECT_EQ(document.at("layers").at(0).at("density"), 7.0);
}

// Documents that are not documents, or too much of one: refused at once with one line naming them.
TEST(FileSafety, InputIsBoundedBeforeAnyWork) {
    TempFolder folder;
    ASSERT_EQ(::mkfifo((folder / "pipe.json").c_str(), 0644), 0); // no writer: a read would wait for good
    std::filesystem::create_directory(folder / "folder.json");
    {
        // A sparse file: its size says too much before a byte is read.
        std::ofstream huge(folder / "huge.json");
        // Seeks to 67108865 and writes one byte there, giving the 67108866 bytes named in the
        // expected message.
        huge.seekp((64 << 20) + 1);
        huge << ' ';
    }
    // Builds 8999 empty layers followed by a 7 at index 8999. The count stays under the limit of
    // 10000, so the refusal comes from the wrong type and not from the number of layers.
    std::string notObjects = "{\"layers\": [";
    for (int i = 0; i < 9000; ++i)
        notObjects += i + 1 < 9000 ? "{}, " : "7";
    writeFile(folder / "not_objects.json", notObjects + "]}");
    writeFile(folder / "too_many.json", layersDocument(100000));
    // One such mask holds 6000 layers and is under the limit; two make 12000. The error is
    // expected at the second mask, which shows that the limit covers the document as a whole and
    // not each list.
    const std::string nightdustMask =
        "{\"mask\": {\"shader\": \"nightdust\", \"layers\": " + layerList(6000) + "}}";
    writeFile(folder / "nested_too_many.json",
              "{\"layers\": [" + nightdustMask + ", " + nightdustMask + "]}");
    // In a raw string the escape reaches the file as written, and only the JSON parser turns it
    // into a zero byte within the mask's name.
    writeFile(folder / "nul.json",
              R"({"layers": [{"mask": {"shader": "image", "file": "sky.png\u0000.txt"}}]})");

    const struct {
        std::string scene;
        const char* error;
    } inputs[] = {
        {"/dev/zero", "/dev/zero: cannot read: it is a device, not a regular file"},
        {"pipe.json", "pipe.json: cannot read: it is a pipe, not a regular file"},
        {"folder.json", "folder.json: cannot read: it is a folder"},
        {"huge.json", "huge.json: too large: 67108866 bytes"},
        {"not_objects.json", "not_objects.json: layers[8999]: expected an object"},
        {"too_many.json", "too_many.json: layers: too many layers: a document may hold at most 10000"},
        {"nested_too_many.json", "nested_too_many.json: layers[1].mask.layers: too many layers"},
        {"nul.json",
         "nul.json: layers[0].mask.file: \"sky.png\\x00.txt\": no value holds a control character"},
    };
    for (const auto& input : inputs) {
        for (const std::vector<std::string>& args : {
                 std::vector<std::string>{"describe", input.scene},
                 std::vector<std::string>{"render", input.scene, "-o", "out.png", "--width", "4", "--height",
                                          "4"},
             }) {
            const auto result = run(args, folder.path());
            EXPECT_EQ(result.status, 1) << input.scene;
            // Has to be an ASSERT, because the next line indexes the first error line.
            ASSERT_EQ(result.errorLines().size(), 1u) << input.scene << ": " << result.err;
            EXPECT_THAT(result.errorLines()[0], HasSubstr(input.error));
        }
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "out.png"));
}

// Key paths and choice names come from the document: they are shown, not obeyed, and not without end.
TEST(FileSafety, MessagesEscapeControlCharactersAndCutLongTexts) {
    TempFolder folder;
    // The JSON parser turns these escapes into real escape, bell and carriage return characters
    // inside the key, which the error message then has to show.
    writeFile(folder / "escape.json", R"({"grade_gamma": 1, "\u001b]0;owned\u0007\u001b[2J\r": 1})");
    // U+009B is a control character that some terminals take as the start of a sequence, and
    // U+202E reverses the direction of the text after it. Neither is ASCII, so checking for bytes
    // below 0x20 wouldn't catch them.
    writeFile(folder / "choice.json", R"({"layers": [{"mode": "\u009b31m\u202egnp.exe"}]})");
    const std::string longKey(2'000'000, 'k');
    writeFile(folder / "long.json", "{\"" + longKey + "\": 1}");

    const auto escape = run({"describe", "escape.json"}, folder.path());
    EXPECT_EQ(escape.status, 1);
    EXPECT_EQ(escape.err.find('\x1b'), std::string::npos) << escape.err;
    EXPECT_EQ(escape.err.find('\a'), std::string::npos);
    EXPECT_EQ(escape.err.find('\r'), std::string::npos);
    EXPECT_THAT(escape.err, HasSubstr("escape.json: \\x1b]0;owned\\x07\\x1b[2J\\r: unknown key"));

    const auto choice = run({"describe", "choice.json"}, folder.path());
    EXPECT_EQ(choice.status, 1);
    EXPECT_THAT(choice.err, HasSubstr("unknown choice '\\u009b31m\\u202egnp.exe'"));

    const auto longer = run({"describe", "long.json"}, folder.path());
    EXPECT_EQ(longer.status, 1);
    // The key alone is 2000000 bytes, so the message can stay under 1100 only by cutting it.
    EXPECT_LT(longer.err.size(), 1100u);
    EXPECT_THAT(longer.err, HasSubstr("long.json: kkkk"));
    EXPECT_THAT(longer.err, HasSubstr("bytes left out"));
    // The cut falls in the middle: the file name and the start of the key remain, and so do the
    // key's end and the reason for the error.
    EXPECT_THAT(longer.err, HasSubstr("kkkk: unknown key\n"));
}

} // namespace
