// Writes the seed corpora of the JPEG, OpenEXR and Radiance HDR fuzzers: small images of each layout
// the readers take, made through the libraries that read them. Usage: make_image_seeds CORPUS_FOLDER
// (fuzz/corpus), which gets jpeg/, exr/ and hdr/.

#include "host/image_fixtures.h"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

void write(const std::filesystem::path& path, const imagefixtures::Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_image_seeds CORPUS_FOLDER\n";
        return 2;
    }
    const std::filesystem::path corpus = argv[1];
    using imagefixtures::quadrants;
    const imagefixtures::Picture picture = quadrants(4, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.4, 0.4, 0.4});
    const imagefixtures::Picture bright = quadrants(5, {4.5, 0.25, 2}, {0.125, 0.5, 0}, {}, {3, 0.5, 0});

    write(corpus / "jpeg/rgb.jpg", imagefixtures::encodeJpeg(picture));
    imagefixtures::JpegOptions grey;
    grey.grey = true;
    write(corpus / "jpeg/grey.jpg", imagefixtures::encodeJpeg(picture, grey));
    imagefixtures::JpegOptions progressive;
    progressive.progressive = true;
    write(corpus / "jpeg/progressive.jpg", imagefixtures::encodeJpeg(picture, progressive));

    write(corpus / "exr/float.exr", imagefixtures::encodeExr(bright));
    imagefixtures::ExrOptions half;
    half.half = true;
    write(corpus / "exr/half.exr", imagefixtures::encodeExr(bright, half));
    imagefixtures::ExrOptions tiled;
    tiled.tiled = true;
    write(corpus / "exr/tiled.exr", imagefixtures::encodeExr(bright, tiled));
    imagefixtures::ExrOptions greyExr;
    greyExr.greyOnly = true;
    greyExr.originX = -2;
    greyExr.originY = 3;
    write(corpus / "exr/grey_shifted.exr", imagefixtures::encodeExr(bright, greyExr));

    // 10 pixels wide: run-length coded scanlines; 4 wide: flat ones.
    write(corpus / "hdr/rle.hdr", imagefixtures::encodeHdr(bright));
    write(corpus / "hdr/flat.hdr",
          imagefixtures::encodeHdr(quadrants(2, {1, 2, 3}, {0.5, 0, 0}, {}, {8, 8, 8})));
    return 0;
}
