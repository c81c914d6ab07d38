// Peak resident memory of `nightdust render` against the image's size: the rows are streamed into the
// file, so the peak stays flat while the whole image (24 bytes a pixel as rendered) grows. Each case runs
// the built program once, at 2 threads, on a background-only scene (quick to render at any size).

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

#if defined(NIGHTDUST_BINARY_DIR)

// The peak resident size of one run of the program, in KiB; 0 when it failed.
long peakOfRun(std::vector<std::string> args, const std::filesystem::path& folder) {
    const std::filesystem::path program = std::filesystem::path(NIGHTDUST_BINARY_DIR) / "nightdust";
    args.insert(args.begin(), program.string());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    std::filesystem::current_path(previous);
    if (spawned != 0)
        return 0;
    // The running program's own high-water mark (VmHWM), read until it ends: a spawned process's rusage
    // would count this benchmark's memory too. The mark only rises, so the last reading holds the peak.
    const std::string statusFile = "/proc/" + std::to_string(pid) + "/status";
    long peak = 0;
    int status = 0;
    for (;;) {
        std::ifstream in(statusFile);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("VmHWM:", 0) == 0)
                peak = std::max(peak, std::stol(line.substr(6)));
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? peak : 0;
}

// Arguments: width, height, and the format (0 PNG, 1 EXR, 2 PFM).
void BM_RenderPeakMemory(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const char* extension[] = {".png", ".exr", ".pfm"};
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("nightdust_memory_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "cheap.json")
        << R"({"layers": [{"use": false}], "background_gradient": [{"position": 0, "color": [0.1, 0.2, 0.3]},)"
           R"( {"position": 1, "color": [0.4, 0.1, 0]}]})";
    long peak = 0;
    for (auto _ : state)
        peak = peakOfRun({"render", "cheap.json", "--width", std::to_string(width), "--height",
                          std::to_string(height), "--samples", "1", "--threads", "2", "-q", "-o",
                          std::string("out") + extension[state.range(2)]},
                         folder);
    std::filesystem::remove_all(folder);
    if (peak == 0)
        state.SkipWithError("the render failed");
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["whole_image_MiB"] = static_cast<double>(width) * height * 24.0 / (1024.0 * 1024.0);
}
BENCHMARK(BM_RenderPeakMemory)
    ->ArgsProduct({{1024, 4096, 16384}, {512}, {0, 1, 2}})
    ->Args({4096, 2048, 0})
    ->Args({8192, 4096, 0})
    ->Args({8192, 4096, 1})
    ->Args({16384, 8192, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

#endif

} // namespace
