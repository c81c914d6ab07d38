/*
 * Gives the app tests a scratch folder, a way to run the built program in it, and readers that
 * turn the files it wrote into plain arrays. The image readers return RGB rows from the top
 * whatever order the file stores them in, so a test indexes pixels the same way for each format. A
 * failed expectation in here is reported to the running GoogleTest test, and the helper still
 * returns a result.
 */
#include "app_test_support.h"

#include <program_launcher.h>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace apptest {

TempFolder::TempFolder() {
    // The process id keeps test programs running at the same time apart, the counter the folders
    // within one process.
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("nightdust-app-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
    // A process id can come round again, so a folder left by an earlier run is cleared first.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    // With an error code remove_all reports a failure instead of throwing; an exception leaving a
    // destructor would end the test program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> TempFolder::files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    // A directory iterator has no fixed order; sorting lets tests compare with a written-out list.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> RunResult::errorLines() const {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("minval = ", 0) != 0)
            lines.push_back(line);
    return lines;
}

RunResult runProgram(const std::vector<std::string>& args, const std::filesystem::path& folder) {
    testsupport::Launch launch;
    launch.program = programPath();
    launch.args = args;
    launch.folder = folder;
    const testsupport::ProgramRun run = testsupport::launch(launch);
    // An expectation, not an assertion, because GoogleTest's fatal assertions only work in
    // functions returning void.
    EXPECT_TRUE(run.started) << "cannot run " << programPath();
    RunResult result;
    result.status = run.status;
    result.out = run.out;
    result.err = run.err;
    return result;
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

FloatImage readExr(const std::filesystem::path& file) {
    return readExrAsFloats(file, true);
}

FloatImage readExrAsFloats(const std::filesystem::path& file, bool expectFloatChannels) {
    Imf::InputFile in(file.c_str());
    const Imath::Box2i window = in.header().dataWindow();
    FloatImage image;
    image.width = window.max.x - window.min.x + 1;
    image.height = window.max.y - window.min.y + 1;
    image.rgb.assign(static_cast<std::size_t>(image.width) * image.height * 3, 0.0f);
    Imf::FrameBuffer frame;
    const std::size_t xStride = 3 * sizeof(float);
    const std::size_t yStride = xStride * image.width;
    // OpenEXR finds pixel (x, y) at base + x * xStride + y * yStride in data window coordinates,
    // so base is moved back by the window's corner. With the corner at (2, 1) and width 4 the
    // strides are 12 and 48: base lies 72 bytes before the array and pixel (2, 1) lands on its
    // first float.
    char* base =
        reinterpret_cast<char*>(image.rgb.data()) - (static_cast<std::ptrdiff_t>(window.min.x) * xStride +
                                                     static_cast<std::ptrdiff_t>(window.min.y) * yStride);
    const char* names[3] = {"R", "G", "B"};
    for (int c = 0; c < 3; ++c) {
        if (expectFloatChannels) {
            EXPECT_EQ(in.header().channels().findChannel(names[c])->type, Imf::FLOAT);
        }
        // Asking for FLOAT makes the library convert half channels while reading.
        frame.insert(names[c], Imf::Slice(Imf::FLOAT, base + c * sizeof(float), xStride, yStride));
    }
    in.setFrameBuffer(frame);
    in.readPixels(window.min.y, window.max.y);
    return image;
}

FloatImage readPfm(const std::filesystem::path& file) {
    const std::string data = readFile(file);
    std::istringstream in(data);
    std::string magic;
    FloatImage image;
    double scale = 0;
    in >> magic >> image.width >> image.height >> scale;
    in.get(); // the single whitespace before the data
    EXPECT_EQ(magic, "PF");
    EXPECT_LT(scale, 0.0); // little-endian
    const std::size_t offset = static_cast<std::size_t>(in.tellg());
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height * 3;
    // The size must match exactly, so both a cut file and trailing bytes fail.
    EXPECT_EQ(data.size(), offset + count * sizeof(float));
    image.rgb.assign(count, 0.0f);
    // Rows are stored bottom-up.
    for (int y = 0; y < image.height; ++y) {
        // With height 4, row 0 of the image comes from stored row 3.
        const std::size_t row = static_cast<std::size_t>(image.height - 1 - y) * image.width * 3;
        for (std::size_t i = 0; i < static_cast<std::size_t>(image.width) * 3; ++i) {
            // Putting the bytes together by shifts gives the same value on a machine of either
            // byte order; memcpy then takes the bits over as a float.
            std::uint32_t bits = 0;
            for (int k = 0; k < 4; ++k)
                bits |=
                    static_cast<std::uint32_t>(static_cast<unsigned char>(data[offset + (row + i) * 4 + k]))
                    << (8 * k);
            float value;
            std::memcpy(&value, &bits, sizeof value);
            image.rgb[static_cast<std::size_t>(y) * image.width * 3 + i] = value;
        }
    }
    return image;
}

ByteImage readPng8(const std::filesystem::path& file) {
    ByteImage image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, file.c_str())) {
        ADD_FAILURE() << "cannot read " << file;
        return image;
    }
    // Until it is overwritten below, format tells what the file itself holds, so this must come
    // first to catch an alpha channel or 16-bit data.
    EXPECT_EQ(png.format, static_cast<png_uint_32>(PNG_FORMAT_RGB));
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    // A row stride of 0 means rows packed without padding, which is how ByteImage::at indexes
    // them.
    png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr);
    return image;
}

host::Color parseSample(const std::string& line) {
    host::Color c;
    std::istringstream in(line);
    in >> c.r >> c.g >> c.b;
    EXPECT_FALSE(in.fail()) << line;
    return c;
}

} // namespace apptest
