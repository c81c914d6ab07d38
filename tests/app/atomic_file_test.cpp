// Writing files whole or not at all, and messages that show document text without obeying it.

#include "app_test_support.h"

#include <app/system/app_errors.h>
#include <app/system/atomic_file.h>
#include <app/system/message_text.h>
#include <app/system/write_failure.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <new>
#include <set>
#include <stdexcept>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

using apptest::readFile;
using apptest::TempFolder;
using apptest::writeFile;
using nightdust::app::ExistingTarget;
using nightdust::app::InputError;
using nightdust::app::printableText;
using nightdust::app::writeFileAtomically;
using nightdust::app::writeTextAtomically;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// The file the writer handed over, by the name the system knows it under.
std::filesystem::path pathOf(std::FILE* out) {
    // Linux lists each open descriptor as a link under /proc/self/fd. Reading that link gives the
    // absolute path with links resolved, which is why the tests compare it with a canonical
    // folder. It works only while the file is open, so it has to be called inside the writer.
    return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(::fileno(out)));
}

mode_t modeOf(const std::filesystem::path& file) {
    // Zeroed, so a failed stat records a test failure and the function still returns a defined
    // mode, 0.
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0);
    // Keeps the permission, set-id and sticky bits and drops the file type, so the result compares
    // directly with values such as 0644.
    return info.st_mode & 07777;
}

// ".doc.json." then 24 hexadecimal digits (96 random bits), then ".tmp".
bool randomTemporaryName(const std::string& name) {
    const std::string prefix = ".doc.json.";
    const std::string suffix = ".tmp";
    // The length is checked first: 10 + 24 + 4 = 38 characters. After that the subtraction below
    // cannot wrap, and the middle piece taken further down is exactly the 24 digits.
    if (name.size() != prefix.size() + 24 + suffix.size() || name.rfind(prefix, 0) != 0 ||
        name.substr(name.size() - suffix.size()) != suffix)
        return false;
    const std::string random = name.substr(prefix.size(), 24);
    // Lower case only: a name with the digit A to F in capitals is refused.
    return random.find_first_not_of("0123456789abcdef") == std::string::npos;
}

mode_t currentUmask() {
    // umask can be read only by setting it, so it is set to 0 and put back at once. Between the
    // two calls the whole process has no mask, so no other thread may be creating files then.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

TEST(AtomicFile, AFailedWriteLeavesTheTargetAsItWasAndNoTemporaryFile) {
    TempFolder folder;
    writeFile(folder / "old.json", "old");
    // Three unrelated exception types, so the cleanup is shown not to depend on which one the
    // writer throws.
    const struct {
        const char* name;
        std::function<void()> fail;
    } failures[] = {
        {"bad input", [] { throw InputError("doc.json: something is wrong"); }},
        {"another error", [] { throw std::runtime_error("surprise"); }},
        {"out of memory", [] { throw std::bad_alloc(); }},
    };
    for (const auto& failure : failures) {
        // Each failure meets a target that exists and one that does not: the first must keep its
        // text, the second must not appear.
        for (const char* target : {"old.json", "new.json"}) {
            EXPECT_ANY_THROW(writeFileAtomically(folder / target, [&](std::FILE* out) {
                std::fputs("half of the new", out);
                // Without the flush the text could still sit in the stream's buffer when the
                // exception is thrown, and the case of a half-written file on disk would go
                // untested.
                std::fflush(out);
                failure.fail();
            })) << failure.name;
        }
        EXPECT_EQ(readFile(folder / "old.json"), "old") << failure.name;
        // The whole folder listing is compared, so a leftover temporary file and a new.json made
        // by mistake both show up here.
        EXPECT_EQ(folder.files(), std::vector<std::string>{"old.json"}) << failure.name;
    }
}

TEST(AtomicFile, TemporaryNamesCannotBePredictedAndAreFreshFiles) {
    TempFolder folder;
    writeFile(folder / "doc.json", "0");
    ::chmod((folder / "doc.json").c_str(), 0644);
    // A set keeps one copy of equal names, so its size after the loop tells whether any name came
    // twice.
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        writeFileAtomically(folder / "doc.json", [&](std::FILE* out) {
            const std::filesystem::path temporary = pathOf(out);
            // The temporary file must be in the target's own folder: a rename replaces a file in
            // one step only within one file system.
            EXPECT_EQ(temporary.parent_path(), std::filesystem::canonical(folder.path()));
            names.insert(temporary.filename().string());
            struct stat info {};
            // Asked of the open descriptor rather than of the name, so it describes the very file
            // being written. A failed ASSERT leaves only this lambda, not the test.
            ASSERT_EQ(::fstat(::fileno(out), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode));
            // Exactly one name leads to the file: it has not been unlinked, and no second hard
            // link shares its contents.
            EXPECT_EQ(info.st_nlink, 1u);
            // Nobody else can open it before it holds what the old file allowed them to read.
            EXPECT_EQ(info.st_mode & 07777, 0600u);
            std::fputs(std::to_string(i).c_str(), out);
        });
    }
    EXPECT_EQ(names.size(), 50u);
    for (const std::string& name : names)
        EXPECT_TRUE(randomTemporaryName(name)) << name;
    // A part taken from the process id, a counter's high digits or the clock would stay the same over 50
    // names made in a moment; random digits all agree in one place only once in 16^49 times.
    const std::size_t first = std::string(".doc.json.").size();
    // Looks at one digit position at a time across all the names, from index 10, just after the
    // prefix, to index 33.
    for (std::size_t at = first; at < first + 24; ++at) {
        std::set<char> seen;
        for (const std::string& name : names)
            seen.insert(name[at]);
        EXPECT_GT(seen.size(), 1u) << "digit " << at - first << " is the same in every name";
    }
    EXPECT_EQ(readFile(folder / "doc.json"), "49");
    // The target has its 0644 again although every temporary file was 0600 while written, so the
    // mode is changed after the writer has run.
    EXPECT_EQ(modeOf(folder / "doc.json"), 0644u);
}

TEST(AtomicFile, TheNewFileTakesTheOldFilesModeAndANewFileTheUsualOne) {
    TempFolder folder;
    // 0664 matters most: under the common umask 022, a file merely created with that mode would
    // end as 0644, so the old mode has to be set explicitly.
    for (const mode_t mode : {0600u, 0640u, 0664u, 0604u}) {
        writeFile(folder / "doc.json", "old");
        ::chmod((folder / "doc.json").c_str(), mode);
        writeTextAtomically(folder / "doc.json", "new");
        EXPECT_EQ(modeOf(folder / "doc.json"), mode);
        EXPECT_EQ(readFile(folder / "doc.json"), "new");
    }
    writeTextAtomically(folder / "fresh.json", "new");
    // What an ordinary newly created file gets: with umask 022, 0666 becomes 0644.
    EXPECT_EQ(modeOf(folder / "fresh.json"), 0666u & ~currentUmask());
}

TEST(AtomicFile, WritingThroughLinksReplacesTheFileTheyLeadTo) {
    TempFolder folder;
    std::filesystem::create_directories(folder / "a" / "b");
    writeFile(folder / "a" / "b" / "real.json", "old");
    // A relative link is resolved from the folder that holds it: outer.json leads to a/inner.json,
    // and that one to a/b/real.json.
    std::filesystem::create_symlink("b/real.json", folder / "a" / "inner.json");
    std::filesystem::create_symlink("a/inner.json", folder / "outer.json");
    writeFileAtomically(folder / "outer.json", [&](std::FILE* out) {
        // The temporary file belongs beside the real file, not beside the link the caller named.
        EXPECT_EQ(pathOf(out).parent_path(), std::filesystem::canonical(folder / "a" / "b"));
        std::fputs("new", out);
    });
    EXPECT_EQ(readFile(folder / "a" / "b" / "real.json"), "new");
    // Renaming onto the link's own name would have put a plain file in its place, so both links
    // are checked to be links still.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "outer.json"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "a" / "inner.json"));

    // A link to a file not there yet makes it where the link leads.
    std::filesystem::create_symlink("a/b/later.json", folder / "later.json");
    writeTextAtomically(folder / "later.json", "made");
    EXPECT_EQ(readFile(folder / "a" / "b" / "later.json"), "made");
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "later.json"));

    // A loop of links is refused with a message.
    std::filesystem::create_symlink("loop2", folder / "loop1");
    std::filesystem::create_symlink("loop1", folder / "loop2");
    try {
        writeTextAtomically(folder / "loop1", "never");
        ADD_FAILURE() << "a loop of links was written";
    } catch (const InputError& e) {
        EXPECT_THAT(e.what(), HasSubstr("too many levels of symbolic links"));
    }
}

TEST(AtomicFile, ANewFileOnlyIsMadeWhereNothingIs) {
    TempFolder folder;
    writeFile(folder / "taken.json", "mine");
    // A link that leads nowhere still takes up its name. A test that follows links, as exists
    // does, would report the name free.
    std::filesystem::create_symlink("nowhere.json", folder / "dangling.json");
    for (const char* name : {"taken.json", "dangling.json"}) {
        try {
            writeTextAtomically(folder / name, "new", ExistingTarget::Refuse);
            ADD_FAILURE() << name << " was replaced";
        } catch (const InputError& e) {
            EXPECT_THAT(e.what(), HasSubstr(std::string(name) + ": already exists"));
        }
    }
    EXPECT_EQ(readFile(folder / "taken.json"), "mine");
    // Nor may the refused write have made the file the link points to.
    EXPECT_FALSE(std::filesystem::exists(folder / "nowhere.json"));

    // A file that appears while the new one is written is not replaced either.
    try {
        writeFileAtomically(
            folder / "race.json",
            [&](std::FILE* out) {
                // The target appears after the write has begun, so a check made only at the start
                // would miss it. The refusal has to come when the finished file is given its name.
                writeFile(folder / "race.json", "first");
                std::fputs("second", out);
            },
            ExistingTarget::Refuse);
        ADD_FAILURE() << "a file that appeared meanwhile was replaced";
    } catch (const InputError& e) {
        EXPECT_THAT(e.what(), HasSubstr("race.json: already exists"));
    }
    EXPECT_EQ(readFile(folder / "race.json"), "first");

    writeTextAtomically(folder / "free.json", "new", ExistingTarget::Refuse);
    EXPECT_EQ(readFile(folder / "free.json"), "new");
    // Vectors compare in order, so the names are listed alphabetically. The dangling link counts
    // as an entry, and no temporary file remains.
    EXPECT_EQ(folder.files(),
              (std::vector<std::string>{"dangling.json", "free.json", "race.json", "taken.json"}));
}

TEST(AtomicFile, ASignalDuringTheWriteKeepsTheOldFile) {
    TempFolder folder;
    writeFile(folder / "doc.json", "old");
    struct sigaction before {};
    ::sigaction(SIGINT, nullptr, &before);
    // By default each of these three signals ends the process, so reaching the checks below shows
    // that the write had its own handling in place for each.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        try {
            writeFileAtomically(folder / "doc.json", [&](std::FILE* out) {
                std::fputs("new", out);
                ::raise(signal); // the first signal asks to stop: the program goes on
            });
            ADD_FAILURE() << "written after signal " << signal;
        } catch (const InputError& e) {
            EXPECT_THAT(e.what(), StartsWith((folder / "doc.json").string() + ": interrupted"));
        }
        EXPECT_EQ(readFile(folder / "doc.json"), "old");
        EXPECT_EQ(folder.files(), std::vector<std::string>{"doc.json"});
    }
    // The handlers are back as they were, and a write without a signal goes through.
    struct sigaction after {};
    ::sigaction(SIGINT, nullptr, &after);
    // Only SIGINT's handler is compared, with the one saved before the first write.
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    writeTextAtomically(folder / "doc.json", "new");
    EXPECT_EQ(readFile(folder / "doc.json"), "new");
}

// A failed write says what ran out when memory did, wherever the failure was thrown from: OpenEXR's
// compression threads hand theirs over only as text.
TEST(WriteFailure, LackOfMemoryIsSaidAsSuchAndAnyOtherFailureNamesTheFile) {
    // EAGAIN counts as lack of memory because it is the error the standard library reports when a
    // thread cannot be started. An InputError passes through unchanged, so the file's name is not
    // put in front twice.
    const struct {
        const char* name;
        std::function<void()> fail;
        std::string message;
        bool outOfMemory;
    } cases[] = {
        {"bad_alloc", [] { throw std::bad_alloc(); }, "not enough memory to write big.exr", true},
        {"no thread", [] { throw std::system_error(EAGAIN, std::generic_category()); },
         "not enough memory to write big.exr", true},
        {"a thread's bad_alloc as text",
         [] { throw std::runtime_error("Failed to write pixel data to image file: std::bad_alloc"); },
         "not enough memory to write big.exr", true},
        {"disk full", [] { throw std::system_error(ENOSPC, std::generic_category()); },
         "big.exr: cannot write: No space left on device", false},
        {"a library's complaint", [] { throw std::runtime_error("bad channel list"); },
         "big.exr: cannot write: bad channel list", false},
        {"a message of ours", [] { throw InputError("big.exr: interrupted"); }, "big.exr: interrupted",
         false},
        {"ENOMEM from a system call", [] { nightdust::app::throwWriteFailure("big.exr", ENOMEM); },
         "not enough memory to write big.exr", true},
        {"EIO from a system call", [] { nightdust::app::throwWriteFailure("big.exr", EIO); },
         "big.exr: cannot write: Input/output error", false},
    };
    for (const auto& c : cases) {
        try {
            // The inner try turns the failure into a write failure while it is still being
            // handled, and the outer one catches the result. Which outer handler runs shows the
            // type chosen, and it is checked against outOfMemory.
            try {
                c.fail();
            } catch (...) {
                nightdust::app::rethrowAsWriteFailure("big.exr");
            }
            ADD_FAILURE() << c.name << ": nothing thrown";
        } catch (const nightdust::app::OutOfMemoryError& e) {
            EXPECT_TRUE(c.outOfMemory) << c.name << ": " << e.what();
            EXPECT_EQ(e.what(), c.message) << c.name;
        } catch (const InputError& e) {
            EXPECT_FALSE(c.outOfMemory) << c.name << ": " << e.what();
            EXPECT_EQ(e.what(), c.message) << c.name;
        }
    }
}

TEST(MessageText, ControlCharactersAndTextReversalAreEscaped) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"doc.json: layers[1].density: expected a number", "doc.json: layers[1].density: expected a number"},
        {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {"\x1b]0;title\x07\x1b[2J", "\\x1b]0;title\\x07\\x1b[2J"},
        {std::string("nul\0here", 8), "nul\\x00here"},
        {"\x7f", "\\x7f"},
        {"\xc2\x9b"
         "31m",
         "\\u009b31m"}, // C1 control sequence introducer
        {"\xe2\x80\xae"
         "gnp.exe",
         "\\u202egnp.exe"},                               // right-to-left override
        {"\xe2\x81\xa6x\xe2\x80\xa8", "\\u2066x\\u2028"}, // isolate, line separator
        {"\xc3\xa9t\xc3\xa9 \xe6\x98\x9f \xf0\x9f\x8c\x8c",
         "\xc3\xa9t\xc3\xa9 \xe6\x98\x9f \xf0\x9f\x8c\x8c"},
        {"\xff\xfe", "\\xff\\xfe"},                   // not UTF-8
        {"\xc0\xaf", "\\xc0\\xaf"},                   // an overlong slash
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},          // a surrogate
        {"cut \xe6\x98", "cut \\xe6\\x98"},           // a character cut short
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"}, // beyond U+10FFFF
    };
    for (const auto& c : cases)
        EXPECT_EQ(printableText(c.text), c.shown) << c.shown;
}

TEST(MessageText, LongTextsKeepTheirBeginningAndEnd) {
    // The shortest text has 10 + 1001 + 13 = 1024 bytes and must already be cut, while the 1000
    // bytes tested after the loop must come through whole.
    for (const std::size_t length : {1'001ul, 10'000ul, 5'000'000ul}) {
        const std::string text = "doc.json: " + std::string(length, 'k') + ": unknown key";
        const std::string shown = printableText(text);
        // The 50 bytes are room for the marker that says how much was left out.
        EXPECT_LE(shown.size(), nightdust::app::MAX_MESSAGE_BYTES + 50) << length;
        EXPECT_THAT(shown, StartsWith("doc.json: kkk"));
        EXPECT_THAT(shown, testing::EndsWith("kkk: unknown key"));
        EXPECT_THAT(shown, HasSubstr("bytes left out"));
    }
    EXPECT_EQ(printableText(std::string(1000, 'k')), std::string(1000, 'k'));

    // Cut where characters start, escapes included.
    std::string stars;
    // 2000 characters of 3 bytes each make 6000 bytes, far beyond what is shown, and a cut at an
    // arbitrary byte would usually split one.
    for (int i = 0; i < 2000; ++i)
        stars += "\xe6\x98\x9f";
    const std::string shown = printableText(stars + "\x1b");
    const std::size_t marker = shown.find(" [... ");
    // Must stop the test here: npos is itself divisible by 3, so without a marker the next check
    // would pass for no reason.
    ASSERT_NE(marker, std::string::npos);
    // Only whole 3-byte characters precede the marker if its position is a multiple of 3.
    EXPECT_EQ(marker % 3, 0u);
    EXPECT_THAT(shown, testing::EndsWith("\xe6\x98\x9f\\x1b"));
}

} // namespace
