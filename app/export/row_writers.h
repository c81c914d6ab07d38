#pragma once

#include "app/export/export_format.h"

#include <host/core/types.h>

#include <cstdio>
#include <memory>
#include <string>

namespace nightdust::app {

// Writes an image file row by row as the rows are rendered: only the rows handed over at a time and
// the format library's own buffers are held, whatever the image's size (a .hdr holds its whole image:
// its library writes from one).
class RowWriter {
public:
    virtual ~RowWriter() = default;

    // PFM stores its bottom row first: such a writer takes the rows from the bottom up.
    virtual bool bottomUp() const { return false; }

    // The next `count` rows in the file's order, each `width` colours as rendered.
    virtual void write(const host::Color* rows, int count) = 0;

    // After the last row. Throws InputError naming the file when the data could not be written.
    virtual void finish() = 0;
};

// An 8-bit PNG channel: the value clamped to [0, 1], times 255, rounded half away from zero (NaN is 0).
unsigned char pngChannel(double value);

// A writer for `format` into `out`, an open file. `shownName` names the file in errors; `threads` is
// what the format library may use for compression.
std::unique_ptr<RowWriter> makeRowWriter(std::FILE* out, const std::string& shownName,
                                         const FileFormat& format, int width, int height, int threads);

} // namespace nightdust::app
