#pragma once

#include "app/document/json_values.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nightdust::app {

// One key varied across the batch: `values` in turn, each as `set` takes it.
struct KeyVariation {
    std::string key; // a key path: "layers.1.density", "layers.0.mask.scale"
    std::vector<Json> values;
};

// What one item renders: an image of the batch (the document with its variation), or one band of rows of
// it when the batch splits its images.
struct BatchItem {
    int index = 0;
    int image = 0;
    int band = 0; // 0 .. bands - 1
    std::optional<std::uint64_t> seed;
    std::vector<std::string> assignments; // KEY=VALUE, in the batch file's order
    std::filesystem::path imageFile;      // the image's output
    std::filesystem::path outputFile;     // what the item writes: the image, or its band's file
    int firstRow = 0;
    int rowCount = 0;
};

// A batch file: one document and its variations. Images are every combination of the seeds and each
// varied key's values (frames are the values of sky_rotation, once round in equal steps), the first list
// varying slowest; each image is `bands` items of rows from the top, so item n is band n % bands of image n /
// bands.
struct BatchPlan {
    std::filesystem::path batchFile;     // as named
    std::filesystem::path document;      // from the batch file's folder
    std::filesystem::path outputPattern; // from the batch file's folder
    int width = 2048;
    int height = 1024;
    int samples = 4;
    int bands = 1;
    std::vector<std::uint64_t> seeds;
    std::vector<KeyVariation> keys;

    int imageCount() const;
    int itemCount() const { return imageCount() * bands; }
    // Item n; InputError naming the batch file when there is none such.
    BatchItem item(int n) const;
    // The rows of each band: as even as whole rows allow, the first bands taking one more.
    int bandFirstRow(int band) const;
    // Beside the outputs: the manifest of what has been rendered.
    std::filesystem::path manifestFile() const;
};

// Reads and checks a batch file. InputError names the file, the line and the key path of what is wrong:
// an unknown key, a value of the wrong type, an empty list, an output pattern that gives two images one
// name.
BatchPlan loadBatchPlan(const std::filesystem::path& file);

// The band file of `band` of the image `imageFile`, beside it.
std::filesystem::path bandFileOf(const std::filesystem::path& imageFile, int band, int bands);

} // namespace nightdust::app
