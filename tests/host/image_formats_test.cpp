// Image masks from PNG, JPEG, OpenEXR and Radiance HDR files: values at known texels, the format told by
// content, and broken, oversized or unreadable files refused with their name and the reason.

#include "image_fixtures.h"

#include <host/images/image_file.h>
#include <host/images/readers/file_bytes.h>
#include <host/masks/builtin_shaders.h>
#include <host/plugins/plugin_registry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using host::Color;
using imagefixtures::Bytes;
using imagefixtures::Picture;

const Color RED{1, 0, 0};
const Color GREEN{0, 1, 0};
const Color BLUE{0, 0, 1};
// 0.4 is 102 / 255, a whole byte step, so turning it into a byte loses nothing.
const Color GREY{0.4, 0.4, 0.4};

// Gives each test a folder to write in and removes it afterwards. The process id in its name keeps
// test processes that run side by side apart; within one process the tests follow one another and
// reuse the name.
class ImageFormats : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(folder_); }
    void TearDown() override {
        // The limit outlives a test, so a low one left behind would make later loads fail.
        host::setImageMemoryLimit(host::DEFAULT_IMAGE_MEMORY_LIMIT);
        std::filesystem::remove_all(folder_);
    }

    // Creates or replaces a file below the test's folder and returns its path. Folders that are
    // part of the name must exist already, as the stream does not create them.
    std::string write(const std::string& name, const Bytes& bytes) const {
        const std::filesystem::path path = folder_ / name;
        // The temporary stream is closed at the end of the statement, so the bytes are in the file
        // before the path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    std::filesystem::path folder() const { return folder_; }

private:
    std::filesystem::path folder_ = std::filesystem::path(::testing::TempDir()) /
                                    ("nightdust_image_formats_" + std::to_string(::getpid()));
};

void expectNear(const Color& actual, const Color& expected, double tolerance) {
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
}

// Keeps the first bytes; a count above the size would pad with zeros instead. The parameter is a
// copy, so the caller's bytes stay whole.
Bytes cut(Bytes bytes, std::size_t keep) {
    bytes.resize(keep);
    return bytes;
}

// Every other byte of the middle third inverted: the header survives, the pixel data does not.
Bytes scrambled(Bytes bytes) {
    // With 900 bytes the offsets 300, 302 and so on up to 598 change.
    for (std::size_t i = bytes.size() / 3; i < 2 * bytes.size() / 3; i += 2)
        bytes[i] ^= 0xFF;
    return bytes;
}

// Linear values beyond the display range: float formats keep them.
const Color BRIGHT{4.5, 0.25, 2.0};
const Color DIM{0.125, 0.5, 0.0};

TEST_F(ImageFormats, EachFormatGivesItsValuesAtKnownTexels) {
    // A side of 8 puts the quadrant borders on the borders of the 8 × 8 JPEG blocks, so each block
    // is flat and texels 7 and 8 on either side keep their colours within the tolerance.
    const Picture display = imagefixtures::quadrants(8, RED, GREEN, BLUE, GREY);
    const Picture linear = imagefixtures::quadrants(8, BRIGHT, DIM, Color{}, Color{-0.5, 1, 100});
    // RGBE cannot hold negative values, so the last quadrant differs from the linear picture. One
    // exponent serves all three channels: 4.5, 0.25 and 2.0 are stored as 144, 8 and 64
    // thirty-seconds.
    const Picture rgbe = imagefixtures::quadrants(8, BRIGHT, DIM, Color{}, Color{3, 0.5, 0});
    imagefixtures::ExrOptions half;
    half.half = true;
    imagefixtures::ExrOptions tiled;
    tiled.tiled = true;
    imagefixtures::ExrOptions shifted;
    // The data window starts away from (0, 0), yet the loaded image must still be 16 × 16 with its
    // first pixel at (0, 0).
    shifted.originX = -3;
    shifted.originY = 5;
    imagefixtures::ExrOptions grey;
    grey.greyOnly = true;
    // Grey files carry the red values alone, so RED turns white, GREEN and BLUE turn black, and
    // GREY stays.
    imagefixtures::JpegOptions jpegGrey;
    jpegGrey.grey = true;
    imagefixtures::JpegOptions progressive;
    progressive.progressive = true;
    const double jpegStep = 3 / 255.0;
    const struct {
        const char* name;
        Bytes bytes;
        Color topLeft, topRight, bottomLeft, bottomRight;
        double tolerance;
    } cases[] = {
        {"rgb.jpg", imagefixtures::encodeJpeg(display), RED, GREEN, BLUE, GREY, jpegStep},
        {"progressive.jpeg", imagefixtures::encodeJpeg(display, progressive), RED, GREEN, BLUE, GREY,
         jpegStep},
        {"grey.jpg", imagefixtures::encodeJpeg(display, jpegGrey), Color{1, 1, 1}, Color{}, Color{}, GREY,
         jpegStep},
        {"float.exr", imagefixtures::encodeExr(linear), BRIGHT, DIM, Color{}, Color{-0.5, 1, 100}, 0},
        {"half.exr", imagefixtures::encodeExr(linear, half), BRIGHT, DIM, Color{}, Color{-0.5, 1, 100}, 0},
        {"tiled.exr", imagefixtures::encodeExr(linear, tiled), BRIGHT, DIM, Color{}, Color{-0.5, 1, 100}, 0},
        {"shifted.exr", imagefixtures::encodeExr(linear, shifted), BRIGHT, DIM, Color{}, Color{-0.5, 1, 100},
         0},
        {"grey.exr", imagefixtures::encodeExr(linear, grey), Color{4.5, 4.5, 4.5}, Color{0.125, 0.125, 0.125},
         Color{}, Color{-0.5, -0.5, -0.5}, 0},
        // Values of a power of two times a small whole number are exact in RGBE.
        {"sky.hdr", imagefixtures::encodeHdr(rgbe), BRIGHT, DIM, Color{}, Color{3, 0.5, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host::RgbImage image;
        std::string error;
        ASSERT_TRUE(host::loadImage(write(c.name, c.bytes), image, error)) << error;
        EXPECT_TRUE(error.empty());
        ASSERT_EQ(image.width, 16);
        ASSERT_EQ(image.height, 16);
        // A texel well inside each quadrant and the two either side of the border between the top two.
        expectNear(image.at(2, 2), c.topLeft, c.tolerance);
        expectNear(image.at(7, 3), c.topLeft, c.tolerance);
        expectNear(image.at(8, 3), c.topRight, c.tolerance);
        expectNear(image.at(13, 5), c.topRight, c.tolerance);
        expectNear(image.at(4, 12), c.bottomLeft, c.tolerance);
        expectNear(image.at(15, 15), c.bottomRight, c.tolerance);
    }
}

TEST_F(ImageFormats, AnImageMaskSamplesEveryFormat) {
    ASSERT_TRUE(host::registerBuiltinShaders());
    // With 2 × 2 texels the centres lie at 0.25 and 0.75. At a centre a blending lookup would give
    // its neighbours no weight, so a tolerance of 0 holds with or without filtering.
    const Picture linear = imagefixtures::quadrants(1, BRIGHT, DIM, Color{}, Color{2, 2, 2});
    const struct {
        const char* name;
        Bytes bytes;
        double tolerance;
    } cases[] = {
        {"mask.exr", imagefixtures::encodeExr(linear), 0},
        {"mask.hdr", imagefixtures::encodeHdr(linear), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto shader = host::allocShader(host::shadertype::IMAGE);
        ASSERT_NE(shader, nullptr);
        shader->data().setString(host::imageshader::FILENAME, write(c.name, c.bytes));
        ASSERT_EQ(shader->initRender({}), 0);
        host::SampleRecord record;
        record.p = {0.25, 0.25, 0.0}; // the top-left texel's centre
        expectNear(shader->sample(record), BRIGHT, c.tolerance);
        record.p = {0.75, 0.75, 0.0};
        expectNear(shader->sample(record), Color{2, 2, 2}, c.tolerance);
        shader->freeRender();
    }
}

TEST_F(ImageFormats, TheContentDecidesTheFormatNotTheName) {
    const Picture picture = imagefixtures::quadrants(4, RED, GREEN, BLUE, GREY);
    host::RgbImage image;
    std::string error;
    ASSERT_TRUE(host::loadImage(write("photo.png", imagefixtures::encodeJpeg(picture)), image, error))
        << error;
    expectNear(image.at(0, 0), RED, 3 / 255.0);
    ASSERT_TRUE(host::loadImage(write("render.jpg", imagefixtures::encodeExr(picture)), image, error))
        << error;
    expectNear(image.at(7, 0), GREEN, 0);

    // When such a file fails, the message says what it was read as and what its name claimed.
    const std::string mislabelled = write("broken.png", cut(imagefixtures::encodeJpeg(picture), 200));
    // Its first 200 bytes still begin with the JPEG signature, so the format is recognised and
    // decoding fails afterwards.
    EXPECT_FALSE(host::loadImage(mislabelled, image, error));
    EXPECT_NE(error.find("read as JPEG"), std::string::npos) << error;
    EXPECT_NE(error.find("PNG"), std::string::npos) << error;
}

TEST_F(ImageFormats, BrokenFilesOfEachFormatAreRefusedWithTheirNameAndReason) {
    const Picture picture = imagefixtures::quadrants(8, RED, GREEN, BLUE, GREY);
    const Bytes jpeg = imagefixtures::encodeJpeg(picture);
    const Bytes exr = imagefixtures::encodeExr(picture);
    const Bytes hdr = imagefixtures::encodeHdr(picture);
    imagefixtures::ExrOptions alpha;
    alpha.alphaOnly = true;
    imagefixtures::ExrOptions luminanceChroma;
    luminanceChroma.luminanceChroma = true;
    imagefixtures::JpegOptions cmyk;
    cmyk.cmyk = true;
    Picture notANumber = picture;
    // Index 3 × 16 + 5 is row 3, column 5, which the message reports column first as pixel (5, 3).
    notANumber.pixels[3 * 16 + 5].g = std::numeric_limits<double>::quiet_NaN();
    Picture infinite = picture;
    infinite.pixels[9 * 16 + 10].b = std::numeric_limits<double>::infinity();
    Bytes badHdrLayout = hdr;
    const std::string layout = "-Y 16 +X 16";
    const std::size_t at = std::string(badHdrLayout.begin(), badHdrLayout.end()).find(layout);
    // A layout line not found would give npos, and the next line would write far outside the
    // vector.
    ASSERT_NE(at, std::string::npos);
    badHdrLayout[at] = '+'; // bottom-up rows, which the reader does not take

    // An attribute claiming gigabytes in a file of a few hundred bytes.
    Bytes vastAttribute = exr;
    // An OpenEXR attribute is its name and its type, each ended by a zero byte, then a 4-byte size
    // and the value. The zeros are added as single characters because a string literal passed as a
    // C string would end at the first one.
    const std::string window = std::string("displayWindow") + '\0' + "box2i" + '\0';
    const std::size_t field =
        std::search(vastAttribute.begin(), vastAttribute.end(), window.begin(), window.end()) -
        vastAttribute.begin() + window.size();
    // A failed search also ends here: it yields the vector's size plus the pattern's length.
    ASSERT_LT(field + 4, vastAttribute.size());
    // The size is stored low byte first and a box2i takes 16 bytes, so 0x70 in the fourth byte
    // gives 0x70000010, or 1879048208, the number the message must name.
    vastAttribute[field + 3] = 0x70;

    // Each reason is a part of the expected message. Where the content tells nothing, the name
    // still shapes it: hello in text.exr is refused as no OpenEXR file.
    const struct {
        const char* name;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"empty.jpg", {}, "the file is empty"},
        {"text.exr", {'h', 'e', 'l', 'l', 'o'}, "not an OpenEXR file"},
        {"text.bmp", {'B', 'M', 0, 0}, "not an image this program reads"},
        {"cut_header.jpg", cut(jpeg, 100), "truncated"},
        {"cut_data.jpg", cut(jpeg, jpeg.size() / 2), "truncated"},
        {"scrambled.jpg", scrambled(jpeg), "cannot decode the JPEG data"},
        {"cmyk.jpg", imagefixtures::encodeJpeg(picture, cmyk), "CMYK"},
        {"cut_header.exr", cut(exr, 40), "OpenEXR"},
        {"cut_data.exr", cut(exr, exr.size() - 30), "truncated"},
        {"scrambled.exr", scrambled(exr), "OpenEXR"},
        {"vast_attribute.exr", vastAttribute, "\"displayWindow\" claims 1879048208 bytes"},
        {"alpha.exr", imagefixtures::encodeExr(picture, alpha), "no R, G, B or Y channel (it has A)"},
        {"chroma.exr", imagefixtures::encodeExr(picture, luminanceChroma), "luminance-chroma"},
        {"nan.exr", imagefixtures::encodeExr(notANumber), "pixel (5, 3)"},
        {"infinite.exr", imagefixtures::encodeExr(infinite), "pixel (10, 9)"},
        {"cut_header.hdr", cut(hdr, 20), "Radiance HDR"},
        {"cut_data.hdr", cut(hdr, hdr.size() - 30), "truncated"},
        {"upside_down.hdr", badHdrLayout, "Radiance HDR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.name, c.bytes);
        host::RgbImage image;
        std::string error;
        EXPECT_FALSE(host::loadImage(path, image, error));
        EXPECT_TRUE(image.empty());
        // rfind with start 0 matches only at the beginning, so this asks for the message to open
        // with these words and the path.
        EXPECT_EQ(error.rfind("cannot load image \"" + path + "\": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// Headers that declare more than the limits allow are refused from the header: the files hold no pixel
// data at all, so a reader that set memory aside first would fail later and differently.
TEST_F(ImageFormats, OversizedImagesAreRefusedFromTheirHeader) {
    // Holds the header and the layout line, no pixels. At 24 bytes a pixel 30000 × 30000 would
    // take 21.6 GB.
    const Bytes hdrHuge = [] {
        const std::string text = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 30000 +X 30000\n";
        return Bytes(text.begin(), text.end());
    }();
    // 16.8 million pixels pass the size limits, but even run-length coding needs bytes for each of
    // the 4096 rows, and this text ends with the layout line.
    const Bytes hdrLarge = [] {
        const std::string text = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 4096 +X 4096\n";
        return Bytes(text.begin(), text.end());
    }();
    // 65000 lies below libjpeg's own limit of 65500 a side, so the refusal of huge.jpg has to come
    // from the reader's own check, with the reader's words.
    const struct {
        const char* name;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"huge.jpg", imagefixtures::jpegDeclaring(65000, 65000), "image too large (65000 x 65000 pixels"},
        {"huge.exr", imagefixtures::exrHeaderOnly(65536, 65536), "image too large (65536 x 65536 pixels"},
        {"huge.hdr", hdrHuge, "image too large (30000 x 30000 pixels"},
        // Within the limits, but no file this small can hold that many pixels.
        {"large.exr", imagefixtures::exrHeaderOnly(8192, 8192), "the file ends early (truncated)"},
        {"large.hdr", hdrLarge, "too small for the 4096 x 4096 image it declares"},
        {"large.jpg", imagefixtures::jpegDeclaring(8192, 8192),
         "Corrupt JPEG data: premature end of data segment"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host::RgbImage image;
        std::string error;
        EXPECT_FALSE(host::loadImage(write(c.name, c.bytes), image, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST_F(ImageFormats, TheMemoryLimitHoldsForEveryFormat) {
    // 256 x 256 pixels take 1.5 MB as colours: refused under a 1 MB limit, read under 4 MB.
    const Picture picture = imagefixtures::quadrants(128, RED, GREEN, BLUE, GREY);
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"big.jpg", imagefixtures::encodeJpeg(picture)},
        {"big.exr", imagefixtures::encodeExr(picture)},
        {"big.hdr", imagefixtures::encodeHdr(picture)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.name, c.bytes);
        host::RgbImage image;
        std::string error;
        host::setImageMemoryLimit(1ull << 20);
        EXPECT_FALSE(host::loadImage(path, image, error));
        EXPECT_NE(error.find("the 256 x 256 image needs"), std::string::npos) << error;
        EXPECT_NE(error.find("more than the limit of 1 MB"), std::string::npos) << error;
        // The same file must load once the limit rises, which shows that the limit and not the
        // file caused the refusal.
        host::setImageMemoryLimit(4ull << 20);
        EXPECT_TRUE(host::loadImage(path, image, error)) << error;
    }
}

TEST_F(ImageFormats, OnlyRegularFilesAreRead) {
    std::filesystem::create_directory(folder() / "folder.exr");
    ASSERT_EQ(::mkfifo((folder() / "pipe.jpg").c_str(), 0600), 0); // no writer: reading would wait for good
    // Reading /dev/zero to its end would never finish, so the file type has to be checked before
    // the content is read. The folder and the pipe bear image names, which must not help them.
    const std::string cases[] = {(folder() / "folder.exr").string(), (folder() / "pipe.jpg").string(),
                                 "/dev/zero"};
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        host::RgbImage image;
        std::string error;
        EXPECT_FALSE(host::loadImage(path, image, error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    }
}

} // namespace

namespace {

// Image reads confined to a folder: what the editor sets for its document's folder.
class ConfinedImages : public ImageFormats {
protected:
    void TearDown() override {
        // Confinement outlives a test as the memory limit does, and is lifted first. The base
        // TearDown has to be called by hand, as this override replaces it; without it the folder
        // and the limit would stay.
        host::imagereaders::confineImageFiles(std::nullopt);
        ImageFormats::TearDown();
    }
};

} // namespace

// Confined to a folder, an image is read from below it only, opened one name at a time with no link
// followed, at the moment of reading: a link planted in the folder, or a subfolder swapped for a link
// to one outside, leads nowhere. Unconfined (the command line), the same paths read as before.
TEST_F(ConfinedImages, ReadOnlyFromBelowTheFolderWithoutFollowingLinks) {
    namespace fs = std::filesystem;
    const Bytes hdr = imagefixtures::encodeHdr(imagefixtures::quadrants(2, RED, GREEN, BLUE, GREY));
    const fs::path inside = folder() / "in", outside = folder() / "out";
    fs::create_directories(inside / "sub");
    fs::create_directories(outside);
    write("in/sky.hdr", hdr);
    write("in/sub/deep.hdr", hdr);
    write("out/secret.hdr", hdr);
    // One link is the file itself, the other a folder on the way to it; checking the last name
    // alone would miss the second.
    fs::create_symlink(outside / "secret.hdr", inside / "link.hdr");
    fs::create_symlink(outside, inside / "swapped");

    struct Case {
        fs::path path;
        bool readsConfined;
        const char* reason;
    };
    // Dots are resolved before the decision: ./sub/../sky.hdr stays inside, while
    // ../out/secret.hdr begins with the folder's own path and still leads outside, which a
    // comparison of text alone would miss.
    const Case cases[] = {
        {inside / "sky.hdr", true, ""},
        {inside / "sub/deep.hdr", true, ""},
        {inside / "./sub/../sky.hdr", true, ""},
        {inside / "link.hdr", false, "symbolic link"},
        {inside / "swapped/secret.hdr", false, "symbolic link"},
        {inside / "../out/secret.hdr", false, "not inside"},
        {outside / "secret.hdr", false, "not inside"},
    };
    for (const Case& c : cases) {
        host::RgbImage image;
        std::string error;
        host::imagereaders::confineImageFiles(inside.string());
        EXPECT_EQ(host::loadImage(c.path.string(), image, error), c.readsConfined) << c.path;
        if (!c.readsConfined) {
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
            // The message names the path as it was asked for, not the target of a link.
            EXPECT_NE(error.find(c.path.string()), std::string::npos) << error;
        }
        // Read again without confinement, each path must load, which shows that the refusal came
        // from the confinement and not from a broken file or link.
        host::imagereaders::confineImageFiles(std::nullopt);
        EXPECT_TRUE(host::loadImage(c.path.string(), image, error)) << c.path << ": " << error;
    }
}
