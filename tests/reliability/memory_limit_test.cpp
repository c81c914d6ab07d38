// Under a limit on its address space (setrlimit in the child, as `ulimit -v` does) the program does its
// work exactly as it does without one, or fails with status 1 and a message and leaves every file as it
// was: never a wrong result, a document built on a half-made panel, or an abort. Address-space limits
// cannot work under AddressSanitizer or ThreadSanitizer, which reserve terabytes for their shadow
// memory; these tests are skipped there.

#include "limited_program.h"
#include "reliability_support.h"

#include <app/document/json_values.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>

namespace reliability {

namespace {

constexpr unsigned long long MB = 1ull << 20;

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Layers whose values mostly come from the plug-in: an extra layer's first values (seeds, flare
// settings) are written by the description request, which is where memory runs out first.
std::string manyLayers(int count) {
    std::string text = "{\"layers\": [";
    for (int i = 0; i < count; ++i) {
        text += i == 0 ? "" : ", ";
        text += i % 3 == 0 ? R"({"show_flares": "always", "glow": 0.2})" : "{}";
    }
    return text + "]}";
}

LimitedRun runWithin(std::vector<std::string> args, const std::filesystem::path& folder,
                     std::optional<unsigned long long> limit) {
    LimitedLaunch launch;
    launch.args = std::move(args);
    launch.folder = folder;
    launch.addressSpaceBytes = limit;
    return runLimited(launch);
}

// The smallest address space, to 2 MB, in which the program describes a new instance: below it the
// system cannot even load the program and its libraries, which says nothing about the program.
unsigned long long smallestWorkingLimit() {
    static const unsigned long long limit = [] {
        TempFolder folder;
        unsigned long long low = 8 * MB;
        unsigned long long high = 4096 * MB;
        while (high - low > 2 * MB) {
            const unsigned long long middle = low + (high - low) / 2;
            (runWithin({"describe"}, folder.path(), middle).status == 0 ? high : low) = middle;
        }
        return high;
    }();
    return limit;
}

// Status 1 and a message saying what ran out, or that the system could not even load the plug-in.
bool failedForMemory(const LimitedRun& run) {
    return run.status == 1 && (run.err.find("memory") != std::string::npos ||
                               run.err.find("no Nightdust plug-in loaded") != std::string::npos);
}

struct Command {
    const char* name;
    std::vector<std::string> args;
    const char* written; // the file the command writes, or null
};

void PrintTo(const Command& c, std::ostream* os) {
    *os << "nightdust";
    for (const std::string& arg : c.args)
        *os << ' ' << arg;
    *os << (c.written ? std::string(", writing ") + c.written : std::string(", writing nothing"));
}

class MemoryLimitTest : public ::testing::TestWithParam<Command> {};

TEST_P(MemoryLimitTest, EitherTheSameResultOrAMessageAndNothingChanged) {
    if (sanitizedBuild())
        GTEST_SKIP() << "address-space limits do not work under a sanitizer";
    const Command& command = GetParam();
    TempFolder folder;
    const std::string document = manyLayers(400);
    const auto reset = [&] {
        writeFile(folder / "doc.json", document);
        std::error_code ec;
        if (command.written)
            std::filesystem::remove(folder / "out.pfm", ec);
    };
    const auto written = [&] { return command.written ? readAll(folder / command.written) : std::string(); };

    reset();
    const LimitedRun reference = runWithin(command.args, folder.path(), std::nullopt);
    ASSERT_EQ(reference.status, 0) << reference.err;
    const std::string referenceFile = written();

    // From where the program barely starts to where the command succeeds, and a little beyond.
    const unsigned long long base = smallestWorkingLimit();
    unsigned long long enough = base + 16 * MB;
    for (;; enough *= 2) {
        reset();
        if (runWithin(command.args, folder.path(), enough).status == 0 || enough > 16384 * MB)
            break;
    }
    constexpr int STEPS = 8;
    int failures = 0;
    int successes = 0;
    for (int step = 0; step <= STEPS; ++step) {
        const unsigned long long limit = base + (enough + 8 * MB - base) * step / STEPS;
        reset();
        const LimitedRun run = runWithin(command.args, folder.path(), limit);
        const std::string at = std::string(command.name) + " within " + std::to_string(limit / MB) + " MB";
        ASSERT_EQ(run.signal, 0) << at << ": " << run.err;
        if (run.status == 0) {
            ++successes;
            EXPECT_EQ(run.out, reference.out) << at;
            EXPECT_EQ(written(), referenceFile) << at;
        } else {
            ++failures;
            EXPECT_TRUE(failedForMemory(run)) << at << ": status " << run.status << ", " << run.err;
            EXPECT_EQ(run.out, "") << at;
            EXPECT_EQ(readAll(folder / "doc.json"), document) << at;
            EXPECT_FALSE(std::filesystem::exists(folder / "out.pfm")) << at;
        }
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << at;
    }
    EXPECT_GT(failures, 0) << "no limit was tight enough";
    EXPECT_GT(successes, 0) << "no limit was wide enough";
}

INSTANTIATE_TEST_SUITE_P(
    Commands, MemoryLimitTest,
    ::testing::Values(Command{"describe", {"describe", "doc.json", "--json"}, nullptr},
                      Command{"sample", {"sample", "doc.json", "0.37", "0.61"}, nullptr},
                      Command{
                          "set", {"set", "doc.json", "grade_gamma=1.0", "layers.3.density=2"}, "doc.json"},
                      Command{"press", {"press", "doc.json", "add-layer"}, "doc.json"},
                      Command{"render",
                              {"render", "doc.json", "-o", "out.pfm", "--width", "24", "--height", "12",
                               "--samples", "1", "--threads", "2", "--quiet"},
                              "out.pfm"}),
    [](const auto& info) { return std::string(info.param.name); });

// Far more render threads than the address space holds stacks for: the render goes on with the threads
// it got, and its image is the same.
TEST(MemoryLimit, RenderThreadsTheSystemRefusesAreDoneWithout) {
    if (sanitizedBuild())
        GTEST_SKIP() << "address-space limits do not work under a sanitizer";
    TempFolder folder;
    const std::vector<std::string> args = {"render", "-o",        "out.pfm", "--width",   "64",  "--height",
                                           "600",    "--samples", "1",       "--threads", "200", "--quiet"};
    const LimitedRun reference = runWithin({"render", "-o", "out.pfm", "--width", "64", "--height", "600",
                                            "--samples", "1", "--threads", "2", "--quiet"},
                                           folder.path(), std::nullopt);
    ASSERT_EQ(reference.status, 0) << reference.err;
    const std::string image = readAll(folder / "out.pfm");
    const unsigned long long base = smallestWorkingLimit();
    int successes = 0;
    for (const unsigned long long extra : {8 * MB, 32 * MB, 128 * MB, 512 * MB, 1024 * MB}) {
        std::filesystem::remove(folder / "out.pfm");
        const LimitedRun run = runWithin(args, folder.path(), base + extra);
        const std::string at = "within " + std::to_string((base + extra) / MB) + " MB";
        ASSERT_EQ(run.signal, 0) << at << ": " << run.err;
        if (run.status == 0) {
            ++successes;
            EXPECT_EQ(readAll(folder / "out.pfm"), image) << at;
        } else {
            EXPECT_TRUE(failedForMemory(run)) << at << ": status " << run.status << ", " << run.err;
            EXPECT_FALSE(std::filesystem::exists(folder / "out.pfm")) << at;
        }
    }
    EXPECT_GT(successes, 0);
}

// A document of nothing but "[": the library would build every level before finding the file
// malformed, tens of bytes for each of its bytes. The reader refuses it where the nesting passes any
// document's, within the memory the file itself takes, and a command leaves it as it was.
TEST(MemoryLimit, DeepJsonIsRefusedWithinTheMemoryOfItsText) {
    if (sanitizedBuild())
        GTEST_SKIP() << "address-space limits do not work under a sanitizer";
    TempFolder folder;
    const std::string document(8 * MB, '[');
    writeFile(folder / "doc.json", document);
    const unsigned long long limit = smallestWorkingLimit() + 64 * MB;
    const std::string column = std::to_string(nightdust::app::MAX_JSON_DEPTH + 1);
    const std::string refused = "doc.json: nested deeper than " +
                                std::to_string(nightdust::app::MAX_JSON_DEPTH) +
                                " levels at line 1, column " + column + " (byte " + column + ")\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"describe", "doc.json"},
          std::vector<std::string>{"set", "doc.json", "grade_gamma=1"}}) {
        const LimitedRun run = runWithin(args, folder.path(), limit);
        EXPECT_EQ(run.status, 1) << args[0] << ": " << run.err;
        EXPECT_EQ(run.err, refused) << args[0];
    }
    EXPECT_EQ(readAll(folder / "doc.json"), document);
}

// A writer that runs short says what ran out, whichever part of it did: the threads OpenEXR starts to
// compress (one for each render thread), its buffers, or the whole image a .hdr is written from; never
// "cannot write" as if the file were at fault, nor the library's own words ("std::bad_alloc").
TEST(MemoryLimit, AWriterShortOfMemorySaysSo) {
    if (sanitizedBuild())
        GTEST_SKIP() << "address-space limits do not work under a sanitizer";
    TempFolder folder;
    const unsigned long long base = smallestWorkingLimit();
    for (const std::string file : {"out.exr", "out.hdr"}) {
        bool writerRanShort = false;
        for (unsigned long long extra = 0; extra <= 96 * MB; extra += 8 * MB) {
            std::error_code ec;
            std::filesystem::remove(folder / file, ec);
            const LimitedRun run = runWithin({"render", "-o", file, "--width", "2048", "--height", "1024",
                                              "--samples", "1", "--threads", "8", "--quiet"},
                                             folder.path(), base + extra);
            const std::string at = file + " within " + std::to_string((base + extra) / MB) + " MB";
            ASSERT_EQ(run.signal, 0) << at << ": " << run.err;
            if (run.status == 0)
                continue;
            EXPECT_TRUE(failedForMemory(run)) << at << ": status " << run.status << ", " << run.err;
            EXPECT_EQ(run.err.find("cannot write"), std::string::npos) << at << ": " << run.err;
            EXPECT_FALSE(std::filesystem::exists(folder / file)) << at;
            writerRanShort = writerRanShort || run.err.rfind("not enough memory to write " + file, 0) == 0;
        }
        EXPECT_TRUE(writerRanShort) << file << ": no limit left the writer short of memory";
    }
}

} // namespace

} // namespace reliability
