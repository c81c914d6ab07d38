/*
 * Backs the tests with two ways of exercising the renderer: inside the test process, and as a
 * child process. A global environment opens one host session before the first test and closes it
 * after the last; a scene parsed from text is then rendered under it into a pixel vector. The
 * child is started through the launcher with the same plug-in folder, and its exit status, signal
 * and stderr are copied out. Around these stand temporary folders, file and PNG writers, and a
 * reading of resident memory.
 */
#include "reliability_support.h"

#include <program_launcher.h>

#if defined(__linux__)
#include <malloc.h>
#endif

#include <app/document/scene_document.h>
#include <app/render/band_renderer.h>
#include <app/system/host_session.h>

#include <host/core/console.h>

#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>

#include <unistd.h>

namespace reliability {

namespace {

// The host with the built plug-in loaded, for every in-process test. Console lines (one per render end)
// are dropped: the long runs make hundreds of them.
class HostEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The sink is replaced after the session has loaded the plug-in, so it does not swallow
        // lines written during loading.
        session = std::make_unique<nightdust::app::HostSession>(pluginFolder());
        host::setConsoleSink([](const host::ConsoleLine&) {});
    }
    void TearDown() override { session.reset(); }
    std::unique_ptr<nightdust::app::HostSession> session;
};

// Initialising this variable registers the environment before main runs the tests. GoogleTest
// takes ownership of the object, so it must not be deleted here.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new HostEnvironment);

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
    // The process id separates test programs running side by side, the counter separates folders
    // within one: process 4321 gets nightdust-reliability-4321-0, then -1. Process ids are reused,
    // so a folder left by an earlier run is cleared first.
    path_ = std::filesystem::temp_directory_path() / ("nightdust-reliability-" + std::to_string(::getpid()) +
                                                      "-" + std::to_string(counter.fetch_add(1)));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

void writeGreyPng(const std::filesystem::path& file, int width, int height,
                  const std::function<void(int y, std::vector<unsigned char>& row)>& row) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    // A fatal assertion returns from the function, which is why it has to return void.
    ASSERT_NE(out, nullptr) << file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handlers given, libpng reports an error by jumping back to this point, where
    // the structures and the file are released before the test fails.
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
        // The same buffer serves every row, so the callback finds the previous row's bytes in it
        // and must overwrite whatever should differ.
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

RenderedImage render(nightdust::app::Scene& scene, int width, int height, int samples, int threads) {
    scene.prepareRenderSettings(width, height);
    nightdust::app::ProjectionSettings projection;
    projection.width = width;
    projection.height = height;
    nightdust::app::BandRenderOptions options;
    options.samples = samples;
    options.threads = threads;
    RenderedImage image{width, height, {}};
    image.pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const std::atomic<bool> cancel{false};
    const bool finished = nightdust::app::renderSheet(
        scene.shader(), &scene.document(), nightdust::app::Sheet(projection), options,
        [&](const host::Color* rows, int, int count) {
            // The row position passed in is ignored and each band is appended, so the image is
            // right only while bands arrive in order from the top. A band of 16 rows at width 64
            // adds 1024 pixels.
            image.pixels.insert(image.pixels.end(), rows, rows + static_cast<std::size_t>(count) * width);
        },
        cancel);
    EXPECT_TRUE(finished);
    return image;
}

long long residentBytes() {
#if defined(__GLIBC__)
    // Memory freed but still held by the allocator (a render's cell store, say) is not growth: hand it
    // back first, so what remains is what the process really keeps.
    ::malloc_trim(0);
#endif
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    // The second field of statm counts resident pages, hence the multiplication: 2560 pages of
    // 4096 bytes give 10485760. If the file cannot be read, the result is 0.
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

RunResult runProgram(std::vector<std::string> args, const std::filesystem::path& folder, bool interrupt) {
    testsupport::Launch launch;
    launch.program = programPath();
    launch.args = std::move(args);
    launch.args.push_back("--plugins");
    launch.args.push_back(pluginFolder().string());
    launch.folder = folder;
    launch.output = testsupport::Output::Discarded;
    // The three-minute limit is set just for interrupted runs; other runs keep the launcher's own
    // default.
    if (interrupt) {
        launch.interruptOnceThreaded = std::chrono::milliseconds(0);
        launch.timeLimit = std::chrono::minutes(3);
    }
    const testsupport::ProgramRun run = testsupport::launch(launch);
    RunResult result;
    if (!run.started) {
        // A launch failure is recorded without stopping the test, and the caller gets the
        // defaults: status -1, signal 0, empty err.
        ADD_FAILURE() << "cannot run " << launch.program;
        return result;
    }
    result.status = run.status;
    result.signal = run.signal;
    result.err = run.err;
    return result;
}

} // namespace reliability
