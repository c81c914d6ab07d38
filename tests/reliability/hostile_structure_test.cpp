// Hostile documents by their shape: thousands of layers, masks nested a thousand deep, JSON nested
// beyond any document's need, huge and bogus image masks, and a density that asks for enormous work.
// Each loads and renders, or is refused with one line naming the file; none crashes or hangs.

#include "reliability_support.h"

#include <app/document/scene_document.h>
#include <app/system/app_errors.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <string>

#include <sys/stat.h>

using namespace reliability;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

int nanPixels(const RenderedImage& image) {
    int count = 0;
    for (const host::Color& c : image.pixels)
        count += std::isnan(c.r) || std::isnan(c.g) || std::isnan(c.b);
    return count;
}

// The error a document file gets from the program's own loader, or "" when it loads.
std::string loadError(const std::filesystem::path& file) {
    try {
        nightdust::app::loadScene(file);
    } catch (const nightdust::app::InputError& e) {
        return e.what();
    }
    return "";
}

std::string repeat(const std::string& text, int times) {
    std::string out;
    out.reserve(text.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// Masks nested `depth` levels deep: each Nightdust mask holds a star field masked by the next one. The
// deepest layer ends with `innermost`.
std::string nestedMasks(int depth, const std::string& innermost = "") {
    return "{\"layers\": [{\"density\": 1, \"scale\": 2" +
           repeat(", \"mask\": {\"shader\": \"nightdust\", \"layers\": [{\"density\": 1, \"scale\": 2",
                  depth) +
           innermost + repeat("}]}", depth) + "}]}";
}

std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string bigEndian(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

std::string pngChunk(const std::string& type, const std::string& data) {
    return bigEndian(static_cast<std::uint32_t>(data.size())) + type + data + bigEndian(crc32(type + data));
}

// A PNG whose header declares an 8-bit grey image of the given size and whose data ends right after the
// start of its compressed stream.
std::string pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
    const std::string header = bigEndian(width) + bigEndian(height) + std::string("\x08\x00\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", "\x78\x9c");
}

std::string imageMaskDocument(const std::string& file) {
    return R"({"layers": [{"density": 2, "scale": 2, "mask": {"shader": "image", "file": ")" + file +
           R"("}}]})";
}

} // namespace

TEST(HostileStructure, ThousandsOfLayersRender) {
    std::string layers;
    for (int i = 0; i < 2000; ++i) {
        layers += i == 0 ? "" : ", ";
        layers += i % 2 == 0 ? R"({"density": 1.5, "scale": 2, "seed": )" + std::to_string(i) + "}"
                             : R"({"mode": "single_star", "star_size": 0.3, "star_x": 0.001, "glow": 0.1})";
    }
    nightdust::app::Scene scene = loadDocument("{\"layers\": [" + layers + "]}");
    EXPECT_EQ(nightdust::app::extraLayerCount(scene.shader()), 1999);
    const auto image = render(scene, 9, 5);
    EXPECT_EQ(nanPixels(image), 0);
}

// A thousand deep, the JSON is refused as it is read; a level past the masks' limit, the loader names
// the mask.
TEST(HostileStructure, MasksNestedAThousandDeepAreRefusedAndTheDeepestAllowedRender) {
    TempFolder folder;
    writeFile(folder / "deep.json", nestedMasks(1000));
    EXPECT_THAT(loadError(folder / "deep.json"),
                StartsWith((folder / "deep.json").string() + ": nested deeper than " +
                           std::to_string(nightdust::app::MAX_JSON_DEPTH) + " levels at line 1, column "));
    writeFile(folder / "past.json", nestedMasks(nightdust::app::MAX_MASK_DEPTH + 1));
    const std::string error = loadError(folder / "past.json");
    EXPECT_THAT(error, StartsWith((folder / "past.json").string() + ": layers[0].mask"));
    EXPECT_THAT(error, HasSubstr("masks are nested deeper than " +
                                 std::to_string(nightdust::app::MAX_MASK_DEPTH) + " levels"));

    nightdust::app::Scene scene = loadDocument(nestedMasks(nightdust::app::MAX_MASK_DEPTH));
    EXPECT_EQ(nanPixels(render(scene, 9, 5)), 0);
}

// The deepest masks allowed, the deepest of them with a gradient mask whose knots hold colours: the
// deepest JSON a document needs, read from its file.
TEST(HostileStructure, TheDeepestDocumentLoadsFromItsFile) {
    TempFolder folder;
    writeFile(
        folder / "deepest.json",
        nestedMasks(nightdust::app::MAX_MASK_DEPTH,
                    R"(, "mask": {"shader": "gradient", "gradient": [{"position": 0, "color": [1, 1, 1]},
                                                                         {"position": 1, "color": [0, 0, 0]}]})"));
    EXPECT_EQ(loadError(folder / "deepest.json"), "");
    nightdust::app::Scene scene = nightdust::app::loadScene(folder / "deepest.json");
    EXPECT_EQ(nanPixels(render(scene, 9, 5)), 0);
}

// The JSON reader refuses nesting beyond any document's need before it builds it; the document loader,
// given such values already built, walks them without recursing on their nesting either.
TEST(HostileStructure, DeeplyNestedJsonIsRefusedWithOneLine) {
    TempFolder folder;
    const int depth = 200000;
    const struct {
        const char* name;
        std::string text;
        const char* loaded; // the loader's error for the values built; none for text that is not JSON
    } documents[] = {
        {"arrays.json", repeat("[", depth) + repeat("]", depth), "expected an object"},
        {"layer.json", "{\"layers\": [" + repeat("[", depth) + repeat("]", depth) + "]}", "layers[0]"},
        {"objects.json", "{\"grade_gamma\": " + repeat("{\"a\": ", depth) + "1" + repeat("}", depth) + "}",
         "grade_gamma"},
        {"unclosed.json", "{\"layers\": " + repeat("[{\"mask\": ", depth), nullptr},
    };
    for (const auto& d : documents) {
        writeFile(folder / d.name, d.text);
        const std::string error = loadError(folder / d.name);
        EXPECT_THAT(error, StartsWith((folder / d.name).string() + ": nested deeper than " +
                                      std::to_string(nightdust::app::MAX_JSON_DEPTH) + " levels at line 1"))
            << d.name;
        EXPECT_EQ(error.find('\n'), std::string::npos) << d.name;
        if (!d.loaded)
            continue;
        try {
            loadDocument(d.text);
            ADD_FAILURE() << d.name << " was loaded";
        } catch (const nightdust::app::InputError& e) {
            EXPECT_THAT(e.what(), HasSubstr(d.loaded)) << d.name;
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << d.name;
        }
    }
}

TEST(HostileStructure, TheProgramRefusesDeepJsonWithStatusOne) {
    TempFolder folder;
    const int depth = 1000000;
    writeFile(folder / "deep.json", "{\"layers\": [" + repeat("[", depth) + repeat("]", depth) + "]}");
    const RunResult result = runProgram({"render", "deep.json", "-o", "out.png", "--quiet"}, folder.path());
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_THAT(result.err, HasSubstr("deep.json: nested deeper than"));
    EXPECT_FALSE(std::filesystem::exists(folder / "out.png"));
}

TEST(HostileStructure, BogusImageMasksAreRefusedWithTheirFileNamed) {
    TempFolder folder;
    writeFile(folder / "too_large.png", pngHeaderOnly(65536, 65536));
    writeFile(folder / "truncated.png", pngHeaderOnly(16384, 16384));
    writeFile(folder / "empty.png", "");
    writeFile(folder / "text.png", "not an image at all");
    std::filesystem::create_directory(folder / "folder.png");
    ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0); // no writer: reading would wait for good
    const struct {
        std::string file;
        const char* error;
    } masks[] = {
        {"too_large.png", "image too large"},
        // Refused from its size alone, before memory is set aside for 16384 rows that cannot come.
        {"truncated.png", "too small for the 16384 x 16384 image it declares"},
        {"empty.png", "empty"},
        {"text.png", "not a PNG file"},
        {"folder.png", "not a regular file"},
        {"pipe.png", "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {"missing.png", "cannot open the file"},
    };
    for (const auto& mask : masks) {
        try {
            loadDocument(imageMaskDocument(mask.file), folder.path());
            ADD_FAILURE() << mask.file << " was accepted";
        } catch (const nightdust::app::InputError& e) {
            EXPECT_THAT(e.what(), StartsWith("scene.json: layers[0].mask.file: ")) << mask.file;
            EXPECT_THAT(e.what(), HasSubstr(mask.file)) << mask.file;
            EXPECT_THAT(e.what(), HasSubstr(mask.error)) << mask.file;
        }
    }
}

TEST(HostileStructure, AHugeImageMaskRenders) {
    TempFolder folder;
    const int side = 4096;
    writeGreyPng(folder / "huge.png", side, side, [](int y, std::vector<unsigned char>& row) {
        for (std::size_t x = 0; x < row.size(); ++x)
            row[x] = static_cast<unsigned char>(((x / 64) + static_cast<std::size_t>(y / 64)) % 2 ? 255 : 0);
    });
    nightdust::app::Scene scene = loadDocument(imageMaskDocument("huge.png"), folder.path());
    const auto image = render(scene, 9, 5);
    EXPECT_EQ(nanPixels(image), 0);
}

// A density of a million is legitimate: the render takes ages, and Ctrl-C ends it without an image.
TEST(HostileStructure, EnormousWorkStopsOnCtrlC) {
    TempFolder folder;
    writeFile(folder / "million.json", R"({"layers": [{"density": 1000000, "scale": 2}]})");
    const RunResult result = runProgram({"render", "million.json", "-o", "out.png", "--width", "64",
                                         "--height", "32", "--samples", "1", "--quiet"},
                                        folder.path(), true);
    EXPECT_EQ(result.signal, 0) << "ended by signal " << result.signal;
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_THAT(result.err, HasSubstr("interrupted"));
    EXPECT_FALSE(std::filesystem::exists(folder / "out.png"));
}
