#include "reliability_support.h"

#if defined(__linux__)
#include <malloc.h>
#endif

#include <host_session.h>
#include <renderer.h>
#include <scene_document.h>

#include <host/console.h>

#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace reliability {

namespace {

// The host with the built plug-in loaded, for every in-process test. Console lines (one per render end)
// are dropped: the long runs make hundreds of them.
class HostEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        session = std::make_unique<nightdust::app::HostSession>(pluginFolder());
        host::setConsoleSink([](const host::ConsoleLine&) {});
    }
    void TearDown() override { session.reset(); }
    std::unique_ptr<nightdust::app::HostSession> session;
};

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new HostEnvironment);

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether the process has more than one thread, i.e. its render has started.
bool rendering(pid_t pid) {
    std::error_code ec;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    const auto count = std::distance(std::filesystem::directory_iterator(tasks, ec), {});
    return !ec && count > 1;
}

// Waits for the child; false when it is still running after `limit`.
bool waitFor(pid_t pid, int& status, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace

std::filesystem::path programPath() {
    return std::filesystem::path(NIGHTDUST_BINARY_DIR) / "nightdust";
}

std::filesystem::path pluginFolder() {
    return std::filesystem::path(NIGHTDUST_BINARY_DIR) / "plugins";
}

bool sanitizedBuild() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

TempFolder::TempFolder() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() / ("nightdust-reliability-" + std::to_string(::getpid()) +
                                                      "-" + std::to_string(counter.fetch_add(1)));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

void writeGreyPng(const std::filesystem::path& file, int width, int height,
                  const std::function<void(int y, std::vector<unsigned char>& row)>& row) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr) << file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        FAIL() << "cannot write " << file;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        row(y, bytes);
        png_write_row(png, bytes.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
}

nightdust::app::Scene loadDocument(const std::string& text, const std::filesystem::path& folder) {
    return nightdust::app::loadSceneJson(nightdust::app::Json::parse(text), "scene.json", folder);
}

nightdust::app::RenderedImage render(nightdust::app::Scene& scene, int width, int height, int samples,
                                     int threads) {
    scene.prepareRenderSettings(width, height);
    nightdust::app::RenderOptions options;
    options.width = width;
    options.height = height;
    options.samples = samples;
    options.threads = threads;
    const std::atomic<bool> cancel{false};
    std::optional<nightdust::app::RenderedImage> image =
        nightdust::app::renderImage(scene.shader(), &scene.document(), options, cancel);
    EXPECT_TRUE(image.has_value());
    return image ? std::move(*image) : nightdust::app::RenderedImage{};
}

long long residentBytes() {
#if defined(__GLIBC__)
    // Memory freed but still held by the allocator (a render's cell store, say) is not growth: hand it
    // back first, so what remains is what the process really keeps.
    ::malloc_trim(0);
#endif
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

RunResult runProgram(std::vector<std::string> args, const std::filesystem::path& folder, bool interrupt) {
    static std::atomic<int> counter{0};
    const std::filesystem::path errFile =
        std::filesystem::temp_directory_path() / ("nightdust-reliability-err-" + std::to_string(::getpid()) +
                                                  "-" + std::to_string(counter.fetch_add(1)));
    std::vector<std::string> argv{programPath().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("--plugins");
    argv.push_back(pluginFolder().string());
    std::vector<char*> cargs;
    for (std::string& a : argv)
        cargs.push_back(a.data());
    cargs.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    RunResult result;
    const int spawned = posix_spawn(&pid, cargs[0], &actions, nullptr, cargs.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot run " << argv[0];
        return result;
    }
    int status = 0;
    bool reaped = false;
    if (interrupt) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!rendering(pid) && std::chrono::steady_clock::now() < end) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                reaped = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!reaped)
            ::kill(pid, SIGINT);
    }
    // A guard against a hang, not a speed check.
    if (!reaped && !waitFor(pid, status, std::chrono::minutes(interrupt ? 2 : 5))) {
        ::kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    result.err = readFile(errFile);
    std::filesystem::remove(errFile);
    return result;
}

} // namespace reliability
