#pragma once

// Small image files made through the same libraries the mask readers use, for the image mask tests.

#include <host/core/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace imagefixtures {

using Bytes = std::vector<std::uint8_t>;

// A width × height picture, row by row from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<host::Color> pixels;
};

// Four flat quadrants of `side` × `side` pixels each: top-left, top-right, bottom-left, bottom-right.
Picture quadrants(int side, host::Color topLeft, host::Color topRight, host::Color bottomLeft,
                  host::Color bottomRight);

struct JpegOptions {
    bool grey = false;        // one channel: the red values
    bool progressive = false; // several scans
    bool cmyk = false;        // four channels (C, M, Y from 1 − R, G, B; K 0)
};
// Quality 100 without chroma subsampling, so flat 8 × 8 blocks come back within a step or two.
Bytes encodeJpeg(const Picture& picture, const JpegOptions& options = {});
// A small JPEG whose frame header is rewritten to declare width × height, with its 16 × 16 pixels of data.
Bytes jpegDeclaring(int width, int height);

struct ExrOptions {
    bool half = false;            // 16-bit floats instead of 32-bit
    bool greyOnly = false;        // a Y channel only, from the red values
    bool alphaOnly = false;       // an A channel only
    bool tiled = false;           // 8 × 8 tiles instead of scanlines
    bool luminanceChroma = false; // Y, RY and BY channels, chroma subsampled
    int originX = 0;              // where the data window starts
    int originY = 0;
};
Bytes encodeExr(const Picture& picture, const ExrOptions& options = {});
// The header and offset table of a width × height scanline file, without any pixel data.
Bytes exrHeaderOnly(int width, int height);

// Radiance RGBE through stb_image_write; run-length coded when the width is 8 to 32767.
Bytes encodeHdr(const Picture& picture);

} // namespace imagefixtures
