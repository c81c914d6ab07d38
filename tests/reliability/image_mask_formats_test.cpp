// Image masks from JPEG, OpenEXR and Radiance HDR files, through a scene document and a render: a mask
// of ones leaves the star field as it is and a mask of zeros removes it, bit for bit like a colour mask.

#include "reliability_support.h"

#include "host/image_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace {

using reliability::loadDocument;
using reliability::RenderedImage;
using reliability::TempFolder;

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file,
// so a document loaded right after this call can read all of it.
void writeBytes(const std::filesystem::path& file, const imagefixtures::Bytes& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// `mask` is spliced in as it stands, so it must be a complete JSON value, braces included.
std::string maskedDocument(const std::string& mask) {
    return R"({"layers": [{"density": 3, "scale": 2, "glow": 0.5, "mask": )" + mask + "}]}";
}

bool sameBits(const RenderedImage& a, const RenderedImage& b) {
    // The sizes are compared first so that memcmp stays inside both pixel arrays. Comparing bytes
    // is stricter than ==: 0.0 and -0.0 count as different.
    return a.width == b.width && a.height == b.height && a.pixels.size() == b.pixels.size() &&
           std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size() * sizeof(host::Color)) == 0;
}

TEST(ImageMaskFormats, OnesAndZerosMaskAsColourMasksDo) {
    TempFolder folder;
    // All four quadrants get one colour, so the picture is uniform; 0 and 1 are also values that
    // the sRGB curve leaves where they are.
    const auto flat = [](double value) {
        const host::Color c{value, value, value};
        return imagefixtures::quadrants(8, c, c, c, c);
    };
    const struct {
        const char* extension;
        std::function<imagefixtures::Bytes(const imagefixtures::Picture&)> encode;
    } formats[] = {
        {".jpg", [](const imagefixtures::Picture& p) { return imagefixtures::encodeJpeg(p); }},
        {".exr", [](const imagefixtures::Picture& p) { return imagefixtures::encodeExr(p); }},
        {".hdr", [](const imagefixtures::Picture& p) { return imagefixtures::encodeHdr(p); }},
    };
    // Loads a fresh scene for each mask, with the temporary folder as its base, so a mask can name
    // its image by the bare file name.
    auto renderOf = [&](const std::string& mask) {
        nightdust::app::Scene scene = loadDocument(maskedDocument(mask), folder.path());
        return reliability::render(scene, 64, 32);
    };
    const auto white = renderOf(R"({"shader": "color", "color": [1, 1, 1]})");
    const auto black = renderOf(R"({"shader": "color", "color": [0, 0, 0]})");
    // Were the two references equal, the comparisons below could pass without the mask having any
    // effect, so the test stops here.
    ASSERT_FALSE(sameBits(white, black)); // the layer has stars to mask
    for (const auto& format : formats) {
        SCOPED_TRACE(format.extension);
        const std::string ones = std::string("ones") + format.extension;
        const std::string zeros = std::string("zeros") + format.extension;
        writeBytes(folder / ones, format.encode(flat(1.0)));
        writeBytes(folder / zeros, format.encode(flat(0.0)));
        EXPECT_TRUE(sameBits(renderOf(R"({"shader": "image", "file": ")" + ones + "\"}"), white));
        EXPECT_TRUE(sameBits(renderOf(R"({"shader": "image", "file": ")" + zeros + "\"}"), black));
    }
}

} // namespace
