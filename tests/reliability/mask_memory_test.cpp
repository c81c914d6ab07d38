// Image masks are checked against a memory limit from their header, before any memory is set aside for
// them, and decoded row by row where the file allows: a small file that declares a vast image costs
// nothing, and the limit is the user's to raise.

#include "reliability_support.h"

#include <host/images/png_image.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <functional>

using ::testing::HasSubstr;

namespace reliability {

namespace {

// PNG stores its integers most significant byte first; each cast keeps the low eight bits of the
// shifted value, so 16384 (0x4000) becomes 00 00 40 00.
std::string bigEndian(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// The checksum covers the type and the data, while the length field counts the data alone.
std::string pngChunk(const std::string& type, const std::string& data) {
    const std::string body = type + data;
    const auto crc = static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    return bigEndian(static_cast<std::uint32_t>(data.size())) + body + bigEndian(crc);
}

// An 8-bit grey PNG header declaring `side` x `side` pixels, followed by as many compressed bytes as
// the declared rows could shrink to: it passes every check on the file's size.
std::string vastGreyPng(std::uint32_t side) {
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    const std::string header = bigEndian(side) + bigEndian(side) + std::string("\x08\x00\x00\x00\x00", 5);
    // Each row has one filter byte besides its pixels, and deflate shrinks data by at most about
    // 1032 to 1. For a side of 16384 that is 16385 * 16384 / 1032 + 1024 = 261151 bytes.
    const std::size_t compressed = (static_cast<std::size_t>(side) + 1) * side / 1032 + 1024;
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", "\x78\x9c" + std::string(compressed, '\0')) + pngChunk("IEND", "");
}

// Puts the default limit back however a test ends.
class MemoryLimitScope {
public:
    // The limit is shared by the whole process. The destructor restores the default rather than
    // the value found here, so the end of a nested scope would also undo the outer one.
    explicit MemoryLimitScope(unsigned long long bytes) { host::setImageMemoryLimit(bytes); }
    ~MemoryLimitScope() { host::setImageMemoryLimit(host::DEFAULT_IMAGE_MEMORY_LIMIT); }
};

TEST(MaskMemory, AVastImageDeclaredByASmallFileIsRefusedBeforeDecoding) {
    TempFolder folder;
    writeFile(folder / "vast.png", vastGreyPng(16384));
    // Guards the premise of the test: the file is about 261 kB, so a refusal must come from the
    // declared size and not from the file's own.
    ASSERT_LT(std::filesystem::file_size(folder / "vast.png"), 300'000u);
    host::RgbImage image;
    std::string error;
    EXPECT_FALSE(host::loadPng((folder / "vast.png").string(), image, error));
    EXPECT_THAT(error, HasSubstr("vast.png"));
    // At 24 bytes a colour, 16384 x 16384 pixels take 6144 MB; the expected figure is one higher
    // than the pixels alone.
    EXPECT_THAT(error,
                HasSubstr("the 16384 x 16384 image needs 6145 MB of memory, more than the limit of 2048 MB"));
    EXPECT_TRUE(image.empty());

    // Through the program, as a mask of a document: one line naming the key, and no image.
    writeFile(folder / "doc.json", R"({"layers": [{"mask": {"shader": "image", "file": "vast.png"}}]})");
    // The program is a process of its own and gets no --mask-memory here, so its default limit
    // applies.
    const RunResult run =
        runProgram({"render", "doc.json", "-o", "sky.png", "--width", "8", "--height", "4"}, folder.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("doc.json: layers[0].mask.file: "));
    EXPECT_THAT(run.err, HasSubstr("more than the limit of 2048 MB"));
    EXPECT_FALSE(std::filesystem::exists(folder / "sky.png"));
}

TEST(MaskMemory, TheLimitIsAnOption) {
    TempFolder folder;
    // 512 x 512 colours take 6 MB.
    writeGreyPng(folder / "clouds.png", 512, 512, [](int y, std::vector<unsigned char>& row) {
        // The cast keeps the low eight bits: x = 300 and y = 5 give 297, stored as 41.
        for (std::size_t x = 0; x < row.size(); ++x)
            row[x] = static_cast<unsigned char>(x ^ static_cast<std::size_t>(y));
    });
    writeFile(folder / "doc.json",
              R"({"layers": [{"density": 2, "mask": {"shader": "image", "file": "clouds.png"}}]})");
    const std::vector<std::string> render = {"render",  "doc.json", "-o",       "sky.png",
                                             "--width", "8",        "--height", "4"};

    // Both runs extend a copy of the same arguments, so the limit is all that differs between
    // them.
    std::vector<std::string> tight = render;
    tight.insert(tight.end(), {"--mask-memory", "4"});
    const RunResult refused = runProgram(tight, folder.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.err,
                HasSubstr("the 512 x 512 image needs 7 MB of memory, more than the limit of 4 MB"));
    EXPECT_FALSE(std::filesystem::exists(folder / "sky.png"));

    // 7 MB is the very figure the refusal reported, so this checks that following the message is
    // enough to get the image rendered.
    std::vector<std::string> roomy = render;
    roomy.insert(roomy.end(), {"--mask-memory", "7"});
    EXPECT_EQ(runProgram(roomy, folder.path()).status, 0);
    EXPECT_TRUE(std::filesystem::exists(folder / "sky.png"));

    // The runs above had their limit from the command line, in their own processes; this one sets
    // it for the direct loadPng call below, to 1 << 20 bytes, or 1 MB.
    const MemoryLimitScope scope(1 << 20);
    host::RgbImage image;
    std::string error;
    EXPECT_FALSE(host::loadPng((folder / "clouds.png").string(), image, error));
    EXPECT_THAT(error, HasSubstr("more than the limit of 1 MB"));
}

// A small image padded to gigabytes (a sparse file: no disk is used) is refused from the file's size
// before a byte of it is read.
TEST(MaskMemory, AFileLargerThanTheLimitIsRefusedBeforeItIsRead) {
    TempFolder folder;
    writeGreyPng(folder / "padded.png", 8, 8,
                 [](int, std::vector<unsigned char>& row) { std::fill(row.begin(), row.end(), 200); });
    // The 8 x 8 pixels need far less than 1 MB, so just the file's size can cause the refusal. The
    // ull suffix matters: 3900 << 20 is 4089446400, too large for a 32-bit int.
    std::filesystem::resize_file(folder / "padded.png", 3900ull << 20);
    writeFile(folder / "doc.json",
              R"({"layers": [{"density": 2, "mask": {"shader": "image", "file": "padded.png"}}]})");
    const RunResult run = runProgram(
        {"render", "doc.json", "-o", "sky.png", "--width", "8", "--height", "4", "--mask-memory", "1"},
        folder.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("doc.json: layers[0].mask.file: "));
    EXPECT_THAT(run.err, HasSubstr("the file is 3900 MB, more than the image memory limit of 1 MB"));
    EXPECT_FALSE(std::filesystem::exists(folder / "sky.png"));
}

// Writes an image of the given colour type and depth whose samples come from `sample(x, y, channel)`,
// interlaced (Adam7) or not.
void writePng(const std::filesystem::path& file, int width, int height, int colorType, int bitDepth,
              bool interlaced, const std::function<unsigned(int, int, int)>& sample) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    // A fatal assertion returns from this helper alone, not from the test that called it; the
    // caller notices when it fails to load the file.
    ASSERT_NE(out, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error callback given, libpng reports an error by jumping back to this point, so it
    // has to be set up before the writing calls that follow. FAIL returns without a value, which
    // is why this function must be void.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        FAIL() << "cannot write " << file;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth,
                 colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette(256);
    // The entries follow a formula that the test repeats when it works out the expected colours,
    // so both must change together. Entry 100 is (100, 155, 188), as 700 wraps to 188. The palette
    // has to be set before png_write_info, which writes it out.
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < 256; ++i)
            palette[static_cast<std::size_t>(i)] = {static_cast<png_byte>(i), static_cast<png_byte>(255 - i),
                                                    static_cast<png_byte>(i * 7)};
        png_set_PLTE(png, info, palette.data(), 256);
    }
    png_write_info(png, info);
    // Asked of libpng after the header is set: 1 for grey and palette images, 2 for grey with
    // alpha, 3 for RGB and 4 for RGBA.
    const int channels = png_get_channels(png, info);
    const int bytes = bitDepth == 16 ? 2 : 1;
    // The whole picture is held in memory because Adam7 goes over the rows in several passes.
    std::vector<std::vector<png_byte>> rows(
        static_cast<std::size_t>(height),
        std::vector<png_byte>(static_cast<std::size_t>(width * channels * bytes)));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < height; ++y) {
        png_byte* at = rows[static_cast<std::size_t>(y)].data();
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const unsigned value = sample(x, y, c);
                // 16-bit samples go out high byte first, as PNG requires: 0x7372 is written as 73
                // 72. For 8-bit samples the low byte alone is written.
                if (bytes == 2)
                    *at++ = static_cast<png_byte>(value >> 8);
                *at++ = static_cast<png_byte>(value);
            }
        // The pointer stays valid because no row is resized after this.
        pointers.push_back(rows[static_cast<std::size_t>(y)].data());
    }
    // Performs the interlacing passes itself, so the same call serves both layouts.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
}

TEST(MaskMemory, InterlacedAndRowByRowDecodingGiveTheSamePixels) {
    TempFolder folder;
    // Odd sizes, so that the interlaced passes cover partial blocks.
    constexpr int width = 37;
    constexpr int height = 23;
    const struct {
        const char* name;
        int colorType;
        int bitDepth;
    } formats[] = {
        {"grey8", PNG_COLOR_TYPE_GRAY, 8},     {"grey16", PNG_COLOR_TYPE_GRAY, 16},
        {"grey_alpha8", PNG_COLOR_TYPE_GA, 8}, {"rgb8", PNG_COLOR_TYPE_RGB, 8},
        {"rgba16", PNG_COLOR_TYPE_RGBA, 16},   {"palette8", PNG_COLOR_TYPE_PALETTE, 8},
    };
    for (const auto& format : formats) {
        const unsigned top = format.bitDepth == 16 ? 65535u : 255u;
        // The factor 257 spreads values over 16 bits, and the remainder keeps them in range. For x
        // = 2, y = 1, c = 1 the sum is 370: 114 in 8 bits, and 95090 - 65536 = 29554 (0x7372) in
        // 16, whose unequal bytes would show a swapped order.
        const auto sample = [&](int x, int y, int c) {
            return static_cast<unsigned>((x * 131 + y * 71 + c * 37) * (format.bitDepth == 16 ? 257 : 1)) %
                   (top + 1);
        };
        // Indexed by the loop variable below: 0 holds the plain image, 1 the Adam7 one.
        host::RgbImage decoded[2];
        for (int interlaced = 0; interlaced < 2; ++interlaced) {
            const std::filesystem::path file =
                folder / (std::string(format.name) + (interlaced ? "_adam7.png" : ".png"));
            writePng(file, width, height, format.colorType, format.bitDepth, interlaced == 1, sample);
            std::string error;
            ASSERT_TRUE(host::loadPng(file.string(), decoded[interlaced], error)) << error;
            // Checked fatally, since the loops below read both images up to these sizes.
            ASSERT_EQ(decoded[interlaced].width, width);
            ASSERT_EQ(decoded[interlaced].height, height);
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const host::Color& row = decoded[0].at(x, y);
                const host::Color& adam7 = decoded[1].at(x, y);
                EXPECT_TRUE(row.r == adam7.r && row.g == adam7.g && row.b == adam7.b)
                    << format.name << " " << x << "," << y;
                // The values themselves: samples over the largest sample, alpha ignored, a palette looked up.
                host::Color expected;
                // A double, so that the divisions below are not integer ones.
                const double scale = top;
                if (format.colorType == PNG_COLOR_TYPE_PALETTE) {
                    // A palette image has one channel, the index; at 8 bits it is at most 255, so
                    // 255 - index cannot wrap below zero.
                    const unsigned index = sample(x, y, 0);
                    expected = {index / 255.0, (255 - index) / 255.0,
                                static_cast<png_byte>(index * 7) / 255.0};
                } else if (format.colorType == PNG_COLOR_TYPE_GRAY || format.colorType == PNG_COLOR_TYPE_GA) {
                    const double grey = sample(x, y, 0) / scale;
                    expected = {grey, grey, grey};
                } else {
                    expected = {sample(x, y, 0) / scale, sample(x, y, 1) / scale, sample(x, y, 2) / scale};
                }
                // Comparing exactly is intended: the expected values are computed in double from
                // the same samples. The plain image alone is checked here, as the Adam7 one has
                // just been compared with it.
                EXPECT_TRUE(row.r == expected.r && row.g == expected.g && row.b == expected.b)
                    << format.name << " " << x << "," << y;
            }
        }
    }
}

} // namespace

} // namespace reliability
