// Any size in bounded memory: a render streams its rows into the file, so the program's peak resident
// size stays far below what the whole image would take, in every streamed format and for cube faces.

#include "reliability_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

struct PeakRun {
    int status = -1;
    long peakKilobytes = 0;
};

// Runs the built program in `folder` and returns its exit status and peak resident size.
PeakRun runMeasured(std::vector<std::string> args, const std::filesystem::path& folder) {
    const std::filesystem::path program = std::filesystem::path(NIGHTDUST_BINARY_DIR) / "nightdust";
    args.insert(args.begin(), program.string());
    args.push_back("--plugins");
    args.push_back((std::filesystem::path(NIGHTDUST_BINARY_DIR) / "plugins").string());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    std::filesystem::current_path(previous);
    PeakRun run;
    if (spawned != 0)
        return run;
    // The peak is read from the running program's own high-water mark (VmHWM): a spawned process's
    // rusage counts the spawning test's memory too. The mark only rises, so the last reading before the
    // end holds the peak of the whole render.
    const std::string statusFile = "/proc/" + std::to_string(pid) + "/status";
    int status = 0;
    for (;;) {
        std::ifstream in(statusFile);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("VmHWM:", 0) == 0)
                run.peakKilobytes = std::max(run.peakKilobytes, std::stol(line.substr(6)));
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0)
            return run;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

struct SizeCase {
    const char* name;
    std::vector<std::string> args;
    long long pixels;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class BoundedMemoryTest : public ::testing::TestWithParam<SizeCase> {};

// The images here would take 192 MiB or more as rendered colours (24 bytes a pixel); the program stays
// below 150 MiB, rows in flight, libraries and plug-in included.
TEST_P(BoundedMemoryTest, PeakResidentSizeStaysBelowTheWholeImage) {
    if (reliability::sanitizedBuild())
        GTEST_SKIP() << "resident memory says nothing under a sanitizer's allocator and shadow memory";
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("nightdust_bounded_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    {
        std::ofstream cheap(folder / "cheap.json");
        // The background only: the render is quick, the image as large as any.
        cheap
            << R"({"layers": [{"use": false}], "background_gradient": [{"position": 0, "color": [0.1, 0.2, 0.3]},)"
               R"( {"position": 1, "color": [0.4, 0.1, 0]}]})";
    }
    std::vector<std::string> args{"render", "cheap.json", "--samples", "1", "--threads", "2", "-q"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const PeakRun run = runMeasured(args, folder);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(run.status, 0);
    ASSERT_GT(run.peakKilobytes, 1024) << "no reading of the program's peak";
    const long long wholeImageKilobytes = GetParam().pixels * 24 / 1024;
    EXPECT_GE(wholeImageKilobytes, 192 * 1024);
    EXPECT_LT(run.peakKilobytes, 150 * 1024) << "whole image: " << wholeImageKilobytes << " KiB";
    std::printf("peak %ld KiB, the whole image %lld KiB\n", run.peakKilobytes, wholeImageKilobytes);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, BoundedMemoryTest,
    ::testing::Values(
        SizeCase{"png", {"--width", "4096", "--height", "2048", "-o", "big.png"}, 4096LL * 2048},
        SizeCase{"png16",
                 {"--width", "4096", "--height", "2048", "-o", "big.png", "--bit-depth", "16"},
                 4096LL * 2048},
        SizeCase{"exr", {"--width", "4096", "--height", "2048", "-o", "big.exr"}, 4096LL * 2048},
        SizeCase{"pfm", {"--width", "4096", "--height", "2048", "-o", "big.pfm"}, 4096LL * 2048},
        SizeCase{"cube_faces_exr",
                 {"--projection", "cube", "--face-size", "1200", "-o", "big.exr", "--half"},
                 6LL * 1200 * 1200}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
