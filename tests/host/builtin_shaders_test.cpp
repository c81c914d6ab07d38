/*
 * Exercises the host's built-in colour, image, noise and gradient shaders the way a render does:
 * allocate, write settings, initRender, sample points singly or as a block, freeRender. The image
 * tests encode small PNG files here, whole or damaged, and load them back from a scratch
 * directory. Noise and gradient results are also held to stored bit patterns, so a change in a
 * single bit fails. A sample is either a texture point alone or carries a volume position as well,
 * which makes it a direction in the sky; the last tests cover that second mode. Where a gradient
 * shader gets new settings after a render, it is freed and initialised again.
 */
#include <host/masks/builtin_shaders.h>
#include <host/masks/sky_space.h>
#include <host/plugins/plugin_registry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using host::BaseShader;
using host::Color;
using host::SampleRecord;
using Bytes = std::vector<std::uint8_t>;

// ---- A minimal PNG writer (stored deflate blocks), independent of the loader under test, so the
// fixtures can also be broken on purpose.

std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0xFFFFFFFFu) {
    // Works on the reflected CRC-32 used by PNG, least significant bit first, from an all-ones
    // start value. The final inversion is left to the callers, which XOR the result with
    // 0xFFFFFFFF.
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is mixed in only when the bit shifted out was 1.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

// PNG integers and the zlib checksum are big-endian: 0x01020304 is written as 01 02 03 04.
void putU32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The length field counts the data alone, while the CRC covers the four type characters and the
// data. That is why the two are joined in one buffer first.
void putChunk(Bytes& out, const char* type, const Bytes& data) {
    putU32(out, static_cast<std::uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    putU32(out, crc32(body.data(), body.size()) ^ 0xFFFFFFFFu);
}

// Wraps the bytes in a zlib stream without compressing them. A stored block's length field has 16
// bits, so the input is cut at 65535: 70000 bytes become blocks of 65535 and 4465.
Bytes zlibStored(const Bytes& raw) {
    Bytes out{0x78, 0x01};
    std::size_t offset = 0;
    // The body runs at least once, so empty input still gets the final block that a deflate stream
    // must end with.
    do {
        const std::size_t length = std::min<std::size_t>(raw.size() - offset, 65535);
        const bool last = offset + length == raw.size();
        // Bit 0 marks the last block and the two bits above it are the type, 0 for stored. The
        // rest of the byte is padding, since stored lengths start on a byte boundary.
        out.push_back(last ? 1 : 0);
        // The length goes out low byte first, followed by its complement, which a decoder checks.
        // For the 14 raw bytes of the 2 × 2 fixture this gives 0E 00 F1 FF.
        out.push_back(static_cast<std::uint8_t>(length));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(~length));
        out.push_back(static_cast<std::uint8_t>(~length >> 8));
        out.insert(out.end(), raw.begin() + offset, raw.begin() + offset + length);
        offset += length;
    } while (offset < raw.size());
    // Adler-32 over the uncompressed bytes: a sums the bytes from 1, b sums the values of a, both
    // modulo 65521. A single byte 1 gives a = 2 and b = 2, written as 00 02 00 02.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putU32(out, (b << 16) | a);
    return out;
}

// Describes an image exactly as it is to be written. Nothing checks that the rows match the width,
// height and depth, so a fixture can contradict itself. Rows hold packed bytes: below 8 bits per
// sample several pixels share one byte, the leftmost in the high bits.
struct PngLayout {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint8_t bitDepth = 8;
    std::uint8_t colorType = 2; // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    std::vector<Bytes> rows;    // without the filter byte
    Bytes palette;              // PLTE contents, for colour type 3
};

Bytes encodePng(const PngLayout& layout) {
    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    putU32(header, layout.width);
    putU32(header, layout.height);
    // The three zeros are the compression method, the filter method and no interlacing; with them
    // IHDR has its fixed 13 bytes.
    header.insert(header.end(), {layout.bitDepth, layout.colorType, 0, 0, 0});
    putChunk(out, "IHDR", header);
    // A palette has to stand before the image data, so it is written between IHDR and IDAT.
    if (!layout.palette.empty())
        putChunk(out, "PLTE", layout.palette);
    Bytes raw;
    for (const Bytes& row : layout.rows) {
        // Each row starts with its filter type. Type 0 leaves the bytes as they are, so the rows
        // can be given as plain pixel values.
        raw.push_back(0);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    putChunk(out, "IDAT", zlibStored(raw));
    putChunk(out, "IEND", {});
    return out;
}

// Registers the shaders, keeps track of the files a test writes, and supplies the two ways of
// sampling.
class BuiltinShaders : public ::testing::Test {
protected:
    // Runs before each test in the same process, so registration has to succeed when repeated.
    void SetUp() override { ASSERT_TRUE(host::registerBuiltinShaders()); }

    std::string writeFile(const std::string& name, const Bytes& bytes) {
        const auto path = scratchDirectory() / name;
        // The stream is a temporary that closes at the end of this statement, so the bytes are in
        // the file before a test loads it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        written_.push_back(path);
        return path.string();
    }
    void TearDown() override {
        // The files go first because std::filesystem::remove deletes a directory only when it is
        // empty. A test that wrote nothing also passes here: scratchDirectory() creates the
        // directory and it is removed again.
        for (const auto& path : written_)
            std::filesystem::remove(path);
        std::filesystem::remove(scratchDirectory());
    }

    // Per process, so test programs of several build trees can run at once.
    static std::filesystem::path scratchDirectory() {
        const auto directory = std::filesystem::path(::testing::TempDir()) /
                               ("nightdust_builtin_shaders_" + std::to_string(::getpid()));
        std::filesystem::create_directories(directory);
        return directory;
    }

    // Sets the texture point only. The volume pointer keeps its default, which is what separates
    // this from a sample in the sky.
    static Color sample(BaseShader& shader, double u, double v) {
        SampleRecord record;
        record.p = {u, v, 0.0};
        return shader.sample(record);
    }

    // A sample in sky space: the texture point (u, v) and, as the volume position, its direction.
    static Color sampleInSky(BaseShader& shader, host::Vector3 direction) {
        SampleRecord record;
        host::VolumeData volume;
        volume.p = direction;
        record.p = {host::sky::uOf(direction), host::sky::vOf(direction), 0.0};
        // The record keeps the address of the local volume, so both have to live until sample()
        // returns.
        record.vd = &volume;
        return shader.sample(record);
    }

    static std::unique_ptr<BaseShader> imageShader(const std::string& path) {
        auto shader = host::allocShader(host::shadertype::IMAGE);
        // An ASSERT cannot be used in a function that returns a value, so a failed allocation is
        // recorded here and a null pointer goes back to the caller.
        EXPECT_NE(shader, nullptr);
        if (shader)
            shader->data().setString(host::imageshader::FILENAME, path);
        return shader;
    }

private:
    std::vector<std::filesystem::path> written_;
};

// Compares each channel by itself, so a failure shows which one is off.
void expectColorNear(const Color& actual, const Color& expected, double tolerance = 1e-12) {
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
}

TEST_F(BuiltinShaders, RegisterByNameAndAllocate) {
    EXPECT_TRUE(host::registerBuiltinShaders()); // again: harmless
    for (const char* name : {"color", "image", "noise", "gradient"}) {
        const host::Int32 id = host::builtinShaderTypeId(name);
        ASSERT_NE(id, 0) << name;
        const host::PluginRecord* plugin = host::findPlugin(id);
        ASSERT_NE(plugin, nullptr) << name;
        EXPECT_EQ(plugin->name, name);
        EXPECT_NE(host::allocShader(id), nullptr) << name;
    }
    // Zero is the answer for a name that is not a built-in shader, which is why the loop above
    // requires nonzero ids.
    EXPECT_EQ(host::builtinShaderTypeId("nightdust"), 0);
}

TEST_F(BuiltinShaders, ColorShaderSamplesItsColour) {
    auto shader = host::allocShader(host::shadertype::COLOR);
    ASSERT_NE(shader, nullptr);
    // Sampled before any setting is written or render started: the default colour is white.
    EXPECT_EQ(sample(*shader, 0.3, 0.4), (Color{1, 1, 1}));
    shader->data().setColor(host::colorshader::COLOR, {0.2, 0.4, 0.6});
    EXPECT_EQ(shader->initRender({}), 0);
    EXPECT_EQ(sample(*shader, 0.3, 0.4), (Color{0.2, 0.4, 0.6}));
    // A block answers the colour at every point, and only there.
    const host::Vector3 points[3] = {{0.1, 0.2, 0.0}, {-5.0, 7.0, 1.0}, {0.5, 0.5, 0.0}};
    // One element more than the block's count. It has to keep its initial value, which shows that
    // the block stops after three points.
    Color colors[4] = {};
    host::SampleBlockRecord block;
    block.points = points;
    block.colors = colors;
    block.count = 3;
    shader->sampleBlock(block);
    EXPECT_TRUE(block.evaluated);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(colors[i], (Color{0.2, 0.4, 0.6})) << i;
    EXPECT_EQ(colors[3], (Color{}));
    shader->freeRender();
}

// 2 × 2: red, green on the top row; blue, white below.
Bytes quadrantsPng() {
    // Four different colours, so that swapped rows, swapped columns or a wrong neighbour in a
    // blend each change the sampled result.
    PngLayout layout;
    layout.width = 2;
    layout.height = 2;
    layout.rows = {{255, 0, 0, 0, 255, 0}, {0, 0, 255, 255, 255, 255}};
    return encodePng(layout);
}

TEST_F(BuiltinShaders, ImageIsBilinearWrapsAndStartsAtTheTopRow) {
    auto shader = imageShader(writeFile("quadrants.png", quadrantsPng()));
    ASSERT_EQ(shader->initRender({}), 0);
    // Pixel centres lie at (i + 0.5) / 2. For u = 0.375 the position is 0.375 × 2 - 0.5 = 0.25, a
    // quarter of the way from red to green, hence 0.75 red and 0.25 green. Coordinates repeat with
    // period 1, so -0.75 and -1.75 both land on 0.25.
    const struct {
        double u, v;
        Color expected;
    } cases[] = {
        {0.25, 0.25, {1, 0, 0}},     // top-left pixel centre
        {0.75, 0.25, {0, 1, 0}},     // top-right
        {0.25, 0.75, {0, 0, 1}},     // bottom-left
        {0.75, 0.75, {1, 1, 1}},     // bottom-right
        {0.5, 0.25, {0.5, 0.5, 0}},  // between red and green
        {0.5, 0.5, {0.5, 0.5, 0.5}}, // between all four
        {0.0, 0.25, {0.5, 0.5, 0}},  // left edge blends with the right column
        {0.25, 0.0, {0.5, 0, 0.5}},  // top edge blends with the bottom row
        {1.25, 0.25, {1, 0, 0}},     // u repeats
        {-0.75, -1.75, {1, 0, 0}},   // negative coordinates repeat too
        {0.375, 0.25, {0.75, 0.25, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "u " << c.u << " v " << c.v);
        expectColorNear(sample(*shader, c.u, c.v), c.expected);
    }
    // No particular colour is expected for NaN or a huge coordinate, only finite channels, so that
    // a bad coordinate does not put NaN into the picture.
    const Color odd = sample(*shader, std::numeric_limits<double>::quiet_NaN(), 1e300);
    EXPECT_TRUE(std::isfinite(odd.r) && std::isfinite(odd.g) && std::isfinite(odd.b));
    shader->freeRender();
}

TEST_F(BuiltinShaders, ImageReadsEveryColourType) {
    // Samples are scaled by the largest value of their depth: 51 / 255 and 0x3333 / 0xFFFF are
    // both 0.2. The grey 1 row 0x40 is 01 followed by zeros, so the first pixel is 0. The palette
    // 2 row 0x80 starts with the bits 10, index 2, the red entry. Several rows have an alpha of 0
    // and still expect their full colour, so alpha does not darken the result.
    const struct {
        const char* name;
        PngLayout layout;
        Color expected; // of the first pixel
    } cases[] = {
        {"grey 8", {1, 1, 8, 0, {{51}}, {}}, {0.2, 0.2, 0.2}},
        {"grey 1", {2, 1, 1, 0, {{0x40}}, {}}, {0, 0, 0}},
        {"grey 16", {1, 1, 16, 0, {{0x80, 0x00}}, {}}, {32768 / 65535.0, 32768 / 65535.0, 32768 / 65535.0}},
        {"grey alpha", {1, 1, 8, 4, {{102, 0}}, {}}, {0.4, 0.4, 0.4}},
        {"rgb 16", {1, 1, 16, 2, {{0xFF, 0xFF, 0x00, 0x00, 0x33, 0x33}}, {}}, {1, 0, 0.2}},
        {"rgba 8", {1, 1, 8, 6, {{255, 51, 0, 0}}, {}}, {1, 0.2, 0}},
        {"rgba 16", {1, 1, 16, 6, {{0, 0, 0xFF, 0xFF, 0, 0, 0, 0}}, {}}, {0, 1, 0}},
        {"palette 8", {1, 1, 8, 3, {{1}}, {0, 0, 0, 51, 102, 255}}, {0.2, 0.4, 1}},
        {"palette 2", {1, 1, 2, 3, {{0x80}}, {0, 0, 0, 0, 0, 0, 255, 0, 0}}, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        host::RgbImage image;
        std::string error;
        const std::string path = writeFile(std::string("type_") + c.name + ".png", encodePng(c.layout));
        ASSERT_TRUE(host::loadPng(path, image, error)) << c.name << ": " << error;
        EXPECT_TRUE(error.empty());
        EXPECT_EQ(image.width, static_cast<int>(c.layout.width));
        EXPECT_EQ(image.height, 1);
        SCOPED_TRACE(c.name);
        expectColorNear(image.at(0, 0), c.expected);
    }
}

// Takes the bytes by value, so the caller's good file stays intact for the next case. keep must
// not exceed the size, or resize would append zeros.
Bytes truncated(Bytes bytes, std::size_t keep) {
    bytes.resize(keep);
    return bytes;
}

Bytes withHeaderCrcBroken(Bytes bytes) {
    // The offset skips the signature (8), the chunk length (4), the type (4) and the 13 bytes of
    // IHDR data. The header itself stays valid, so only the checksum can give the damage away.
    bytes[8 + 4 + 4 + 13] ^= 0xFF; // first byte of IHDR's CRC
    return bytes;
}

Bytes withDataCorrupted(Bytes bytes) {
    // The IDAT chunk follows the 25 bytes of IHDR; mangle its stored block header and fix the CRC, so
    // that only the compressed stream is wrong.
    const std::size_t idat = 8 + 25;
    // Reads the big-endian data length of IDAT, needed to find the CRC that follows the data.
    const std::uint32_t length = (std::uint32_t{bytes[idat]} << 24) | (bytes[idat + 1] << 16) |
                                 (bytes[idat + 2] << 8) | bytes[idat + 3];
    // The data begins 8 bytes into the chunk, after length and type, and the first block header
    // follows the 2 zlib header bytes. 0x07 sets the last-block bit and type 3, which deflate
    // reserves.
    bytes[idat + 8 + 2] = 0x07; // invalid deflate block type
    // The CRC covers the type and the data, hence length + 4 bytes from the type onward. Without
    // this repair a loader could refuse the file for its checksum and never reach the broken
    // stream.
    const std::uint32_t crc = crc32(bytes.data() + idat + 4, length + 4) ^ 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i)
        bytes[idat + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    return bytes;
}

// The header announces 65536 × 65536 pixels, a product of 2^32 that no longer fits in 32 bits,
// while the file holds a single short row. The expected reason is the size, so the dimensions have
// to be judged before missing data is reported.
Bytes hugePng() {
    PngLayout layout;
    layout.width = 65536;
    layout.height = 65536;
    layout.rows = {{0, 0, 0}};
    return encodePng(layout);
}

TEST_F(BuiltinShaders, BrokenFilesAreRefusedWithTheirNameAndReason) {
    // The cuts are placed by chunk layout. 20 bytes end inside IHDR, after the width. The last 12
    // bytes are the whole empty IEND chunk, and 20 from the end also take the CRC of IDAT and the
    // checksum of its zlib stream.
    const Bytes good = quadrantsPng();
    const struct {
        const char* name;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"empty.png", {}, "empty"},
        {"text.png", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "not a PNG"},
        {"signature_only.png", truncated(good, 8), "truncated"},
        {"cut_header.png", truncated(good, 20), "truncated"},
        {"cut_data.png", truncated(good, good.size() - 20), ""},
        {"no_end.png", truncated(good, good.size() - 12), ""},
        {"header_crc.png", withHeaderCrcBroken(good), ""},
        {"bad_deflate.png", withDataCorrupted(good), ""},
        {"huge.png", hugePng(), "too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeFile(c.name, c.bytes);
        host::RgbImage image;
        std::string error;
        EXPECT_FALSE(host::loadPng(path, image, error));
        // A refused file must leave no partial image for a caller to use.
        EXPECT_TRUE(image.empty());
        EXPECT_NE(error.find(path), std::string::npos) << error;
        // An empty reason is found in any string, so those cases ask only for a refusal that names
        // the path on a single line.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST_F(BuiltinShaders, ImageThatCannotLoadReportsAndSamplesBlack) {
    // scratchDirectory() creates the folder, so only the file is missing.
    const std::string missing = (scratchDirectory() / "none.png").string();
    auto shader = imageShader(missing);
    EXPECT_EQ(shader->initRender({}), host::RENDER_START_ASSET_MISSING);
    const auto* image = dynamic_cast<const host::ImageShader*>(shader->shaderData());
    ASSERT_NE(image, nullptr);
    EXPECT_NE(image->error().find(missing), std::string::npos) << image->error();
    // A shader whose start failed can still be sampled and freed; it answers black.
    EXPECT_EQ(sample(*shader, 0.5, 0.5), (Color{}));
    shader->freeRender();

    // An empty file name is reported as a missing asset too, with an error text of its own.
    auto unset = imageShader("");
    EXPECT_EQ(unset->initRender({}), host::RENDER_START_ASSET_MISSING);
    EXPECT_FALSE(dynamic_cast<const host::ImageShader*>(unset->shaderData())->error().empty());
}

TEST_F(BuiltinShaders, ImageLoadsWhenItsFileIsSet) {
    auto shader = imageShader(writeFile("update.png", quadrantsPng()));
    EXPECT_EQ(sample(*shader, 0.25, 0.25), (Color{})); // nothing loaded yet
    // The update message loads the file without initRender, so the image can be sampled outside a
    // render.
    shader->sendMessage(host::msg::UPDATE);
    expectColorNear(sample(*shader, 0.25, 0.25), {1, 0, 0});
}

TEST_F(BuiltinShaders, NoiseShaderIsAGreyDeterministicPerSeed) {
    // The first two keep the default seed and must agree exactly at each point. The third differs
    // from them in its seed alone.
    auto first = host::allocShader(host::shadertype::NOISE);
    auto second = host::allocShader(host::shadertype::NOISE);
    auto reseeded = host::allocShader(host::shadertype::NOISE);
    ASSERT_TRUE(first && second && reseeded);
    reseeded->data().setInt32(host::noiseshader::SEED, 12);
    for (auto* shader : {first.get(), second.get(), reseeded.get()})
        ASSERT_EQ(shader->initRender({}), 0);

    // One differing point is enough, since two seeds may agree by chance somewhere. The low and
    // high marks guard against a noise that is constant or barely varies, which the range checks
    // alone would accept.
    bool differs = false;
    double low = 1.0, high = 0.0;
    for (int i = 0; i < 200; ++i) {
        const double u = i * 0.0137, v = i * 0.0291;
        const Color a = sample(*first, u, v);
        EXPECT_EQ(a.r, a.g);
        EXPECT_EQ(a.r, a.b);
        EXPECT_GE(a.r, 0.0);
        EXPECT_LE(a.r, 1.0);
        EXPECT_EQ(sample(*second, u, v), a);
        differs = differs || sample(*reseeded, u, v) != a;
        low = std::min(low, a.r);
        high = std::max(high, a.r);
    }
    EXPECT_TRUE(differs);
    EXPECT_LT(low, 0.4);
    EXPECT_GT(high, 0.6);
    for (auto* shader : {first.get(), second.get(), reseeded.get()})
        shader->freeRender();
}

TEST_F(BuiltinShaders, GradientShaderRunsAlongTheChosenAxis) {
    auto shader = host::allocShader(host::shadertype::GRADIENT);
    ASSERT_NE(shader, nullptr);
    ASSERT_EQ(shader->initRender({}), 0);
    // Default: black at v = 0 to white at v = 1, linear.
    expectColorNear(sample(*shader, 0.9, 0.25), {0.25, 0.25, 0.25});
    shader->freeRender();

    host::Gradient fade;
    // The knot values are colour, brightness, position, bias, index and interpolation. Red at 0
    // and blue at 1 give 0.25 red and 0.75 blue at u = 0.75.
    fade.insertKnot({{1, 0, 0}, 1.0, 0.0, 0.5, 0, host::interpolation::LINEAR});
    fade.insertKnot({{0, 0, 1}, 1.0, 1.0, 0.5, 1, host::interpolation::LINEAR});
    shader->data().setCustomData(host::gradientshader::GRADIENT, fade);
    shader->data().setInt32(host::gradientshader::AXIS, host::gradientshader::AXIS_U);
    ASSERT_EQ(shader->initRender({}), 0);
    expectColorNear(sample(*shader, 0.75, 0.1), {0.25, 0, 0.75});
    // Repeating would bring u = 3 back to 0 and show red, so blue proves that the position is held
    // at the last knot.
    expectColorNear(sample(*shader, 3.0, 0.1), {0, 0, 1}); // clamped, not repeated
    shader->freeRender();
}

// ---- Values sampled before the noise and gradient masks gained their further keys: a mask that does
// not use them must keep drawing exactly these bits.

constexpr double PINNED_POINTS[8][2] = {{0, 0},        {0.5, 0.5},    {0.137, 0.911}, {0.999, 0.001},
                                        {-0.25, 1.75}, {12.3, -4.56}, {0.31, 0.62},   {0.77, 0.23}};

// One noise configuration and the grey it gives at the eight PINNED_POINTS, in their order, stored
// as the bits of the doubles.
struct PinnedNoise {
    host::Int32 seed;
    double scale;
    host::Int32 octaves;
    std::uint64_t grey[8];
};

// Besides ordinary settings the rows cover a negative seed, a negative scale, zero octaves and 32
// octaves, so the handling of such values is pinned as well. Reordering PINNED_POINTS would
// invalidate each row.
constexpr PinnedNoise PINNED_NOISE[] = {
    {0,
     4,
     6,
     {
         0x3fde1569d465c0a5ull,
         0x3fe1820c0c786b90ull,
         0x3fd3e39b79fc3204ull,
         0x3fd64983c3378bd8ull,
         0x3fddeb1924c4b6ecull,
         0x3fe22f24a71c5968ull,
         0x3fdb354e1550716cull,
         0x3fe3dba8b78139fcull,
     }},
    {12,
     2.5,
     3,
     {
         0x3fd28c6b58441699ull,
         0x3fd52d361205e053ull,
         0x3fe5d67b07610f98ull,
         0x3fe20be3a711964full,
         0x3fe459900cc923aeull,
         0x3feb9282ed60bfa6ull,
         0x3fdaca626dee1924ull,
         0x3fe13c0fb428645bull,
     }},
    {-7,
     10,
     1,
     {
         0x3fe0000000000000ull,
         0x3fe0000000000000ull,
         0x3fe652a99d6798f1ull,
         0x3fdeb84237665dcfull,
         0x3fd4afb0ccc0621aull,
         0x3fe2a454de7ea5d2ull,
         0x3fd9dc540ee1ff60ull,
         0x3fe28d6aa624ef4aull,
     }},
    {99,
     0.29999999999999999,
     32,
     {
         0x3fe2a72acf11ee7eull,
         0x3fd85e245a5566b9ull,
         0x3fe3cd8b004b7fc8ull,
         0x3fe0bb8961a51587ull,
         0x3fe39ebe5343d992ull,
         0x3fe448f8a5467ae4ull,
         0x3fe10e576e60bf0eull,
         0x3fdc12ae3d1044b4ull,
     }},
    {5,
     4,
     0,
     {
         0x3fe0000000000000ull,
         0x3fe0000000000000ull,
         0x3ff0000000000000ull,
         0x3fdf7cec85430928ull,
         0x3fe0000000000000ull,
         0x3fd245d42fac2472ull,
         0x0000000000000000ull,
         0x3fe3b6de82575851ull,
     }},
    {2024,
     -3,
     8,
     {
         0x3fd81e1bfb22961full,
         0x3fe389caf79c49d9ull,
         0x3fe31ac946bcc9bdull,
         0x3fdcb914ea6abf0cull,
         0x3fe152b672f733c0ull,
         0x3fd8ee67282b0b26ull,
         0x3fd4403d0e5cd866ull,
         0x3fe3e29ea8321d50ull,
     }},
};

// The default gradient (v, black to white), then along u through a biased smooth knot and a bright one.
constexpr std::uint64_t PINNED_GRADIENT[2][8][3] = {
    {
        {0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull},
        {0x3fe0000000000000ull, 0x3fe0000000000000ull, 0x3fe0000000000000ull},
        {0x3fed26e978d4fdf4ull, 0x3fed26e978d4fdf4ull, 0x3fed26e978d4fdf4ull},
        {0x3f50624dd2f1a9fcull, 0x3f50624dd2f1a9fcull, 0x3f50624dd2f1a9fcull},
        {0x3ff0000000000000ull, 0x3ff0000000000000ull, 0x3ff0000000000000ull},
        {0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull},
        {0x3fe3d70a3d70a3d7ull, 0x3fe3d70a3d70a3d7ull, 0x3fe3d70a3d70a3d7ull},
        {0x3fcd70a3d70a3d71ull, 0x3fcd70a3d70a3d71ull, 0x3fcd70a3d70a3d71ull},
    },
    {
        {0x3ff0000000000000ull, 0x3fe0000000000000ull, 0x0000000000000000ull},
        {0x3fd53f800c9ed2d8ull, 0x3fe0000000000000ull, 0x3ff5603ff9b09694ull},
        {0x3ff0000000000000ull, 0x3fe0000000000000ull, 0x0000000000000000ull},
        {0x0000000000000000ull, 0x3fe0000000000000ull, 0x4000000000000000ull},
        {0x3ff0000000000000ull, 0x3fe0000000000000ull, 0x0000000000000000ull},
        {0x0000000000000000ull, 0x3fe0000000000000ull, 0x4000000000000000ull},
        {0x3fe7384309a32e32ull, 0x3fe0000000000000ull, 0x3fe18f79ecb9a39bull},
        {0x3fa1b11d71a85320ull, 0x3fe0000000000000ull, 0x3ffee4ee28e57aceull},
    },
};

std::uint64_t bitsOf(double value) {
    // Copying the bytes is the defined way to view a double as an integer. Comparing bits is
    // stricter than ==, which treats 0.0 and -0.0 as equal.
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST_F(BuiltinShaders, NoiseWithoutTheNewKeysKeepsItsBits) {
    for (const PinnedNoise& pinned : PINNED_NOISE) {
        auto shader = host::allocShader(host::shadertype::NOISE);
        ASSERT_NE(shader, nullptr);
        shader->data().setInt32(host::noiseshader::SEED, pinned.seed);
        shader->data().setReal(host::noiseshader::SCALE, pinned.scale);
        shader->data().setInt32(host::noiseshader::OCTAVES, pinned.octaves);
        ASSERT_EQ(shader->initRender({}), 0);
        for (int i = 0; i < 8; ++i) {
            const Color c = sample(*shader, PINNED_POINTS[i][0], PINNED_POINTS[i][1]);
            SCOPED_TRACE("seed " + std::to_string(pinned.seed) + ", point " + std::to_string(i));
            // The three channels are compared with the same stored value, since the noise is a
            // grey.
            EXPECT_EQ(bitsOf(c.r), pinned.grey[i]);
            EXPECT_EQ(bitsOf(c.g), pinned.grey[i]);
            EXPECT_EQ(bitsOf(c.b), pinned.grey[i]);
        }
        shader->freeRender();
    }
}

TEST_F(BuiltinShaders, GradientAlongUOrVKeepsItsBits) {
    // Configuration 0 leaves the settings untouched and pins the defaults. Configuration 1 writes
    // its own knots and axis. The index also selects the table in PINNED_GRADIENT.
    for (int config = 0; config < 2; ++config) {
        auto shader = host::allocShader(host::shadertype::GRADIENT);
        ASSERT_NE(shader, nullptr);
        if (config == 1) {
            host::Gradient knots;
            knots.insertKnot({{1, 0.5, 0}, 1.0, 0.2, 0.3, 0, host::interpolation::SMOOTH});
            knots.insertKnot({{0, 0.25, 1}, 2.0, 0.9, 0.5, 1, host::interpolation::LINEAR});
            shader->data().setCustomData(host::gradientshader::GRADIENT, knots);
            shader->data().setInt32(host::gradientshader::AXIS, host::gradientshader::AXIS_U);
        }
        ASSERT_EQ(shader->initRender({}), 0);
        for (int i = 0; i < 8; ++i) {
            const Color c = sample(*shader, PINNED_POINTS[i][0], PINNED_POINTS[i][1]);
            SCOPED_TRACE("gradient " + std::to_string(config) + ", point " + std::to_string(i));
            EXPECT_EQ(bitsOf(c.r), PINNED_GRADIENT[config][i][0]);
            EXPECT_EQ(bitsOf(c.g), PINNED_GRADIENT[config][i][1]);
            EXPECT_EQ(bitsOf(c.b), PINNED_GRADIENT[config][i][2]);
        }
        shader->freeRender();
    }
}

// ---- the band

// A band through `center` turned by `rotate`, white on its centre line fading linearly to black at
// its edge (gradient position 1).
std::unique_ptr<BaseShader> bandShader(double centerU, double centerV, double width, double rotate) {
    // Returns a shader on which initRender has already run, so a caller can sample at once and has
    // to call freeRender. The knots run opposite to the default gradient, which makes the centre
    // line white.
    auto shader = host::allocShader(host::shadertype::GRADIENT);
    EXPECT_NE(shader, nullptr);
    host::Gradient fade;
    fade.insertKnot({{1, 1, 1}, 1.0, 0.0, 0.5, 0, host::interpolation::LINEAR});
    fade.insertKnot({{0, 0, 0}, 1.0, 1.0, 0.5, 1, host::interpolation::LINEAR});
    host::SettingsContainer& data = shader->data();
    data.setCustomData(host::gradientshader::GRADIENT, fade);
    data.setInt32(host::gradientshader::AXIS, host::gradientshader::AXIS_BAND);
    data.setReal(host::gradientshader::CENTER, centerU);
    // The centre is stored as two reals under consecutive ids, u first and then v.
    data.setReal(host::gradientshader::CENTER + 1, centerV);
    data.setReal(host::gradientshader::WIDTH, width);
    data.setReal(host::gradientshader::ROTATE, rotate);
    EXPECT_EQ(shader->initRender({}), 0);
    return shader;
}

TEST_F(BuiltinShaders, BandProfileFollowsTheDistanceFromItsCentreLine) {
    const double pi = 3.141592653589793;
    for (const double rotate : {0.0, pi / 6, pi / 2, -2.0}) {
        SCOPED_TRACE("rotate " + std::to_string(rotate));
        const double centerU = 0.3, centerV = 0.6, width = 0.4;
        auto band = bandShader(centerU, centerV, width, rotate);
        // The direction is (cos, sin) of the rotation, and (-sin, cos) is perpendicular to it. The
        // loops build each point from these two vectors, so its distance from the line is known
        // beforehand.
        const double alongU = std::cos(rotate), alongV = std::sin(rotate); // the line's direction
        // Distances from the line, signed, as fractions of the half width, and the brightness there.
        for (const double fraction : {0.0, 0.25, 0.5, 0.75, 1.0, 1.5, -0.5, -3.0}) {
            // Moving along the line must not change the result, even where the point leaves the
            // unit square.
            for (const double along : {0.0, 0.37, -1.2}) {
                // With width 0.4, a fraction of 0.5 is a distance of 0.1 and expects a brightness
                // of 0.5. Fractions of 1 and beyond expect black on either side.
                const double d = fraction * width / 2;
                const double u = centerU + along * alongU - d * alongV;
                const double v = centerV + along * alongV + d * alongU;
                const double expected = std::max(0.0, 1.0 - std::fabs(fraction));
                expectColorNear(sample(*band, u, v), {expected, expected, expected}, 1e-12);
            }
        }
        band->freeRender();
    }
}

TEST_F(BuiltinShaders, BandDefaultsAndZeroWidth) {
    auto shader = host::allocShader(host::shadertype::GRADIENT);
    ASSERT_NE(shader, nullptr);
    shader->data().setInt32(host::gradientshader::AXIS, host::gradientshader::AXIS_BAND);
    ASSERT_EQ(shader->initRender({}), 0);
    // Default: along u through the middle, 0.5 wide, over the default black-to-white knots.
    expectColorNear(sample(*shader, 0.8, 0.5), {0, 0, 0});
    // The half width is 0.25, so a distance of 0.125 is halfway through the gradient. At v = 0
    // below, the distance of 0.5 lies past the edge and takes the last knot, white.
    expectColorNear(sample(*shader, 0.1, 0.625), {0.5, 0.5, 0.5});
    expectColorNear(sample(*shader, 0.1, 0.375), {0.5, 0.5, 0.5});
    expectColorNear(sample(*shader, 0.4, 0.0), {1, 1, 1});
    shader->freeRender();

    // With no width there is no distance to divide by. A point exactly on the line takes the first
    // knot and the slightest step away takes the last. Rotation 0 and a centre of 0.5 keep the
    // point on the line free of rounding.
    auto line = bandShader(0.5, 0.5, 0.0, 0.0);
    EXPECT_EQ(sample(*line, 0.7, 0.5), (Color{1, 1, 1}));
    EXPECT_EQ(sample(*line, 0.7, 0.5000001), (Color{0, 0, 0}));
    line->freeRender();
}

// A block answers at each point what a sample there answers, bit for bit, along every axis, on the
// texture and in sky space, and black when the gradient cannot be prepared; nothing past the block's
// count is written.
TEST_F(BuiltinShaders, GradientBlockGivesEachPointItsOwnSamplesBits) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<host::Vector3> points;
    // The points run from -0.2 to about 1.24 in u and from 1.1 to about -0.03 in v, so they leave
    // the texture on both sides. The odd ones added below bring NaN, opposite infinities and a
    // negative zero.
    for (int k = 0; k < 40; ++k)
        points.push_back({-0.2 + k * 0.037, 1.1 - k * 0.029, 0.0});
    for (const host::Vector3 odd : {host::Vector3{nan, 0.5, 0}, host::Vector3{0.5, nan, 0},
                                    host::Vector3{inf, -inf, 0}, host::Vector3{-0.0, 0.0, 0}})
        points.push_back(odd);
    const struct {
        const char* name;
        // A plain function pointer, which the lambdas convert to because they capture nothing.
        // Each case thus builds its own shader when its turn comes.
        std::unique_ptr<BaseShader> (*make)();
        bool failPreparation;
    } cases[] = {
        {"along v, default knots", [] { return host::allocShader(host::shadertype::GRADIENT); }, false},
        {"along u, biased smooth knots",
         [] {
             auto shader = host::allocShader(host::shadertype::GRADIENT);
             host::Gradient knots;
             knots.insertKnot({{1, 0.5, 0}, 1.0, 0.2, 0.3, 0, host::interpolation::SMOOTH});
             knots.insertKnot({{0, 0.25, 1}, 2.0, 0.9, 0.5, 1, host::interpolation::LINEAR});
             shader->data().setCustomData(host::gradientshader::GRADIENT, knots);
             shader->data().setInt32(host::gradientshader::AXIS, host::gradientshader::AXIS_U);
             return shader;
         },
         false},
        {"a turned band", [] { return bandShader(0.3, 0.6, 0.4, 0.5); }, false},
        {"a gradient that cannot be prepared", [] { return bandShader(0.3, 0.6, 0.4, 0.5); }, true},
    };
    for (const auto& c : cases) {
        auto shader = c.make();
        ASSERT_NE(shader, nullptr);
        // The band shaders were already initialised by bandShader, so for them this is a second
        // initRender without a freeRender in between.
        ASSERT_EQ(shader->initRender({}), 0);
        // Switched on only after the start has succeeded, so the failure must show in the sampling
        // itself. The call names no shader, so it is turned off again before the next case.
        host::testing::failGradientPreparation(c.failPreparation);
        // In sky space the volume positions are directions (of any length, or none).
        std::vector<host::Vector3> volumes;
        // One direction per point, derived from its coordinates. The last is replaced by the zero
        // vector, which has no direction, and there too the block and the single sample have to
        // agree.
        for (const host::Vector3& p : points)
            volumes.push_back({p.y - 0.3, 2.0 * p.x, 0.5});
        volumes.back() = {0.0, 0.0, 0.0};
        for (const bool inSky : {false, true}) {
            // The additional last element holds -1, a value checked afterwards to show that the
            // block wrote nothing past its count.
            std::vector<Color> colors(points.size() + 1, Color{-1.0, -1.0, -1.0});
            host::SampleBlockRecord block;
            block.points = points.data();
            // A null volume array makes this a texture block. The single samples below mirror that
            // by leaving vd null.
            block.volumes = inSky ? volumes.data() : nullptr;
            block.colors = colors.data();
            block.count = static_cast<host::Int32>(points.size());
            shader->sampleBlock(block);
            ASSERT_TRUE(block.evaluated);
            for (host::Int32 i = 0; i < block.count; ++i) {
                host::VolumeData volume;
                volume.p = volumes[i];
                SampleRecord record;
                record.p = points[i];
                record.vd = inSky ? &volume : nullptr;
                const Color one = shader->sample(record);
                // memcmp compares the bytes, so two NaNs with equal bits pass and a zero of the
                // other sign fails, where == would do the opposite.
                ASSERT_EQ(std::memcmp(&one, &colors[i], sizeof one), 0)
                    << c.name << (inSky ? ", in the sky" : "") << ", point " << i;
                if (c.failPreparation) {
                    ASSERT_EQ(one, (Color{})) << c.name << ", point " << i;
                }
            }
            EXPECT_EQ(colors.back(), (Color{-1.0, -1.0, -1.0})) << c.name;
        }
        host::testing::failGradientPreparation(false);
        shader->freeRender();
    }
}

} // namespace

// ---- Sky space: the masks of a layer with Sky Sphere on draw on the direction the sample looks at.

namespace {

host::Vector3 scaled(host::Vector3 a, double k) {
    return {a.x * k, a.y * k, a.z * k};
}
host::Vector3 plus(host::Vector3 a, host::Vector3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
// The result is perpendicular to both arguments, and swapping them flips its sign.
host::Vector3 cross(host::Vector3 a, host::Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The argument must not be the zero vector, since its length is the divisor.
host::Vector3 unit(host::Vector3 a) {
    return scaled(a, 1.0 / std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z));
}

} // namespace

TEST(SkySpace, TexturePointsAndDirectionsAreTheExportsFrame) {
    const struct {
        double u, v;
        host::Vector3 direction;
    } axes[] = {
        {0.5, 0.5, {0, 0, 1}},  {0.25, 0.5, {1, 0, 0}}, {0.75, 0.5, {-1, 0, 0}},
        {0.0, 0.5, {0, 0, -1}}, {0.3, 0.0, {0, 1, 0}},  {0.3, 1.0, {0, -1, 0}},
    };
    for (const auto& a : axes) {
        const host::Vector3 d = host::sky::directionAt(a.u, a.v);
        EXPECT_NEAR(d.x, a.direction.x, 1e-15);
        EXPECT_NEAR(d.y, a.direction.y, 1e-15);
        EXPECT_NEAR(d.z, a.direction.z, 1e-15);
    }
    // The round trip keeps clear of the edges: at the poles a direction has no single u, and at
    // the seam 0 and 1 name the same direction.
    for (double u = 0.01; u < 1.0; u += 0.0731)
        for (double v = 0.02; v < 1.0; v += 0.0917) {
            const host::Vector3 d = host::sky::directionAt(u, v);
            EXPECT_NEAR(host::sky::uOf(d), u, 1e-14);
            EXPECT_NEAR(host::sky::vOf(d), v, 1e-14);
        }
}

// A band on the sphere is a great circle through its centre, heading along its rotation there, the same
// width all along. The circle's plane is found here from points a small step either side of the centre
// along the heading, as the texture draws it.
TEST_F(BuiltinShaders, BandInSkySpaceIsAGreatCircleOfOneWidth) {
    auto shader = host::allocShader(host::shadertype::GRADIENT);
    ASSERT_NE(shader, nullptr);
    // Default gradient: black at 0 to white at 1, linear, so the grey is the band position below 1.
    const struct {
        double u, v, rotate, width;
    } bands[] = {{0.5, 0.5, 0.0, 0.5}, {0.5, 0.5, 1.0, 0.25}, {0.1, 0.3, -0.7, 0.1}, {0.95, 0.8, 2.5, 0.3}};
    for (const auto& b : bands) {
        SCOPED_TRACE(::testing::Message() << "band at " << b.u << ", " << b.v << " rotate " << b.rotate);
        shader->data().setInt32(host::gradientshader::AXIS, host::gradientshader::AXIS_BAND);
        shader->data().setReal(host::gradientshader::CENTER, b.u);
        shader->data().setReal(host::gradientshader::CENTER + 1, b.v);
        shader->data().setReal(host::gradientshader::WIDTH, b.width);
        shader->data().setReal(host::gradientshader::ROTATE, b.rotate);
        ASSERT_EQ(shader->initRender({}), 0);

        const double PI = 3.141592653589793;
        // v = 0.5 is the horizon and v = 0 the zenith: v = 0.3 gives 0.2 π, or 36 degrees above
        // the horizon.
        const double latitude = PI * (0.5 - b.v);
        const double step = 1e-5;
        // A full turn in u covers an arc of 2π cos(latitude), while the full range of v covers π.
        // Dividing by these makes the step equally long on the sphere whatever the heading.
        const double du = step * std::cos(b.rotate) / (2.0 * PI * std::cos(latitude));
        const double dv = step * std::sin(b.rotate) / PI;
        const host::Vector3 centre = host::sky::directionAt(b.u, b.v);
        const host::Vector3 ahead = host::sky::directionAt(b.u + du, b.v + dv);
        const host::Vector3 behind = host::sky::directionAt(b.u - du, b.v - dv);
        // The chord from behind to ahead runs along the heading, so its cross product with the
        // centre is the normal of the great circle's plane.
        const host::Vector3 pole = unit(cross(plus(ahead, scaled(behind, -1.0)), centre));
        // Perpendicular to the centre within the circle's plane and of unit length. Which way
        // round it points does not matter, because t covers the full turn.
        const host::Vector3 along = cross(pole, centre);
        // The width is a fraction of the texture height, which spans π. A width of 0.5 therefore
        // puts the edges 45 degrees to either side.
        const double halfWidth = b.width * PI / 2.0; // the arc from the centre line to the edge
        for (double t = 0.0; t < 2.0 * PI; t += 0.05) {
            const host::Vector3 onLine = plus(scaled(centre, std::cos(t)), scaled(along, std::sin(t)));
            EXPECT_NEAR(sampleInSky(*shader, onLine).r, 0.0, 2e-5) << "on the centre line at " << t;
            for (double side : {-1.0, 1.0}) {
                const double arc = side * halfWidth * 0.6;
                // Turns the point on the line towards the pole by the given arc and keeps unit
                // length. For the width of 0.5, 0.6 of the half width is 27 degrees, and the grey
                // read there is 0.6 all the way round.
                const host::Vector3 off = plus(scaled(onLine, std::cos(arc)), scaled(pole, std::sin(arc)));
                EXPECT_NEAR(sampleInSky(*shader, off).r, 0.6, 2e-5) << "at 0.6 of the half width at " << t;
            }
        }
        shader->freeRender();
    }
}

TEST_F(BuiltinShaders, GradientInSkySpaceRunsByElevationAndAzimuth) {
    auto shader = host::allocShader(host::shadertype::GRADIENT);
    ASSERT_NE(shader, nullptr);
    ASSERT_EQ(shader->initRender({}), 0);
    // Along v: the elevation, 0 at the zenith.
    EXPECT_NEAR(sampleInSky(*shader, {0, 1, 0}).r, 0.0, 1e-15);
    // The direction is horizontal and not of unit length, yet it has to give exactly the middle of
    // the gradient. 45 degrees below the horizon gives 0.75.
    EXPECT_NEAR(sampleInSky(*shader, {0.3, 0, -0.7}).r, 0.5, 1e-15);
    EXPECT_NEAR(sampleInSky(*shader, unit({1, -1, 0})).r, 0.75, 1e-15);
    shader->freeRender();
    shader->data().setInt32(host::gradientshader::AXIS, host::gradientshader::AXIS_U);
    ASSERT_EQ(shader->initRender({}), 0);
    // Along u: the azimuth, once around from -Z, whatever the elevation.
    EXPECT_NEAR(sampleInSky(*shader, unit({1, 0.8, 0})).r, 0.25, 1e-15);
    EXPECT_NEAR(sampleInSky(*shader, unit({0, -0.3, 1})).r, 0.5, 1e-15);
    // The two directions lie a hair to either side of -Z, where the azimuth jumps. Towards +X it
    // starts near 0, and towards -X it ends near 1.
    EXPECT_NEAR(sampleInSky(*shader, unit({1e-9, 0, -1})).r, 0.0, 1e-9);
    EXPECT_NEAR(sampleInSky(*shader, unit({-1e-9, 0, -1})).r, 1.0, 1e-9);
    shader->freeRender();
}

// A panorama image lines up with the sky: each pixel's centre is at its own direction, u wraps at the
// seam, and its rows continue over the poles half a turn round, not from the opposite edge.
TEST_F(BuiltinShaders, ImageInSkySpaceIsAPanoramaWrappingOverThePoles) {
    auto shader = imageShader(writeFile("quadrants.png", quadrantsPng()));
    ASSERT_EQ(shader->initRender({}), 0);
    // At the zenith the row beyond the top is the top row half a turn away, so red meets green,
    // where the flat texture blends red with blue from the bottom row. At v = 0.125 the position
    // is a quarter pixel above the centre of the top row: 0.75 red and 0.25 of the green opposite.
    const struct {
        double u, v;
        Color expected;
    } cases[] = {
        {0.25, 0.25, {1, 0, 0}},    // pixel centres
        {0.75, 0.25, {0, 1, 0}},    //
        {0.25, 0.75, {0, 0, 1}},    //
        {0.75, 0.75, {1, 1, 1}},    //
        {0.0, 0.25, {0.5, 0.5, 0}}, // the seam blends the right column with the left
        {0.25, 0.0, {0.5, 0.5, 0}}, // the zenith: the top row and its far half
        {0.9, 0.0, {0.5, 0.5, 0}},  // ... from any side
        {0.6, 1.0, {0.5, 0.5, 1}},  // the nadir: the bottom row and its far half
        {0.25, 0.125, {0.75, 0.25, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "u " << c.u << " v " << c.v);
        // The point is turned into a direction and back before it is looked up, so the tolerance
        // is wider than for the flat texture.
        expectColorNear(sampleInSky(*shader, host::sky::directionAt(c.u, c.v)), c.expected, 1e-9);
    }
    shader->freeRender();
}
