#pragma once

#include <host/core/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace apptest {

inline std::filesystem::path programPath() {
    return std::filesystem::path(NIGHTDUST_BINARY_DIR) / "nightdust";
}

inline std::filesystem::path pluginFolder() {
    return std::filesystem::path(NIGHTDUST_BINARY_DIR) / "plugins";
}

// A fresh folder for one test, removed afterwards.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Names of the files in it.
    std::vector<std::string> files() const;

private:
    std::filesystem::path path_;
};

struct RunResult {
    int status = -1; // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
    // The lines of stderr that are not the module's render-end diagnostic.
    std::vector<std::string> errorLines() const;
};

// Runs the built program with these arguments in `folder` and waits for it.
RunResult runProgram(const std::vector<std::string>& args, const std::filesystem::path& folder);

std::string readFile(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, const std::string& text);

// Image readers for checking what the program wrote: RGB, row by row from the top.
struct FloatImage {
    int width = 0;
    int height = 0;
    std::vector<float> rgb;
    float at(int x, int y, int channel) const {
        return rgb[(static_cast<std::size_t>(y) * width + x) * 3 + channel];
    }
};
FloatImage readExr(const std::filesystem::path& file);
// The same for a file of half or float channels (another program's), without expecting floats.
FloatImage readExrAsFloats(const std::filesystem::path& file, bool expectFloatChannels = false);
FloatImage readPfm(const std::filesystem::path& file);
// 8-bit values, as the file stores them.
struct ByteImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    int at(int x, int y, int channel) const {
        return rgb[(static_cast<std::size_t>(y) * width + x) * 3 + channel];
    }
};
ByteImage readPng8(const std::filesystem::path& file);

// Parses the `sample` command's "r g b" line.
host::Color parseSample(const std::string& line);

} // namespace apptest
