#pragma once

#include <app/document/scene.h>

#include <host/core/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace reliability {

std::filesystem::path programPath();
std::filesystem::path pluginFolder();

// True in a build with AddressSanitizer or ThreadSanitizer, whose allocators keep freed memory aside
// for a while: resident memory says nothing there (LeakSanitizer does the leak check instead).
bool sanitizedBuild();

// A fresh folder for one test, removed afterwards.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& file, const std::string& text);

// Writes an 8-bit greyscale PNG row by row (no whole image in memory); `row` fills one row of `width`
// bytes for row index y.
void writeGreyPng(const std::filesystem::path& file, int width, int height,
                  const std::function<void(int y, std::vector<unsigned char>& row)>& row);

// Loads a scene document given as text; relative image paths start at `folder`.
nightdust::app::Scene loadDocument(const std::string& text, const std::filesystem::path& folder = ".");

// A rendered image: one colour per pixel, row by row from the top.
struct RenderedImage {
    int width = 0;
    int height = 0;
    std::vector<host::Color> pixels;
};

// Renders the scene through render start, samples and render end, with `render`'s band renderer.
RenderedImage render(nightdust::app::Scene& scene, int width, int height, int samples = 1, int threads = 2);

// The resident set of this process in bytes.
long long residentBytes();

struct RunResult {
    int status = -1; // exit status, or -1 when the program did not exit normally
    int signal = 0;  // the signal that ended it, if one did
    std::string err;
};

// Runs the built program with these arguments (and the built plug-in folder) in `folder` and waits for
// it. With `interrupt`, it gets SIGINT once its render threads run. A program that does not end within
// minutes is killed, which shows as signal SIGKILL.
RunResult runProgram(std::vector<std::string> args, const std::filesystem::path& folder,
                     bool interrupt = false);

} // namespace reliability
