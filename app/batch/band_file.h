#pragma once

#include <host/core/types.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace nightdust::app {

// A band of an image's rows as rendered, every colour's three doubles as they are, so that joining the
// bands gives the writers the very values a single render gives them. A small header (width, the image's
// height, the band's first row and row count) lets the join check that a band is the one it expects.
struct BandShape {
    int width = 0;
    int imageHeight = 0;
    int firstRow = 0;
    int rowCount = 0;
    friend bool operator==(const BandShape&, const BandShape&) = default;
};

void writeBandHeader(std::FILE* out, const BandShape& shape);

// Reads rows of a band file, one at a time, so that a join holds a row and not the image.
class BandReader {
public:
    // Throws InputError naming the file when it cannot be read or is not the band `expected`.
    BandReader(const std::filesystem::path& file, const BandShape& expected);
    ~BandReader();
    BandReader(const BandReader&) = delete;
    BandReader& operator=(const BandReader&) = delete;

    // Row `row` of the band (0 is its top row) into `out`, `width` colours.
    void readRow(int row, host::Color* out);

private:
    std::string name_;
    std::FILE* in_ = nullptr;
    BandShape shape_;
};

} // namespace nightdust::app
