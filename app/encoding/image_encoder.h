#pragma once

#include "non_black_mask.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace nightdust::encoding {

enum class ImageFormat { Png, Exr, Pfm };

// Encodes an image file in pieces of whole rows. Pieces are independent: each is encoded once, from any
// thread and in any order, as soon as its rows are final (while later rows still render), and the file
// is then written from the pieces in one sequential pass.
class ImageEncoder {
public:
    virtual ~ImageEncoder() = default;

    int width() const { return width_; }
    int height() const { return height_; }
    int rowsPerPiece() const { return rowsPerPiece_; }
    int pieceCount() const { return (height_ + rowsPerPiece_ - 1) / rowsPerPiece_; }

    // The rows of a piece: [first, first + count).
    int firstRow(int piece) const { return piece * rowsPerPiece_; }
    int rowCount(int piece) const { return std::min(rowsPerPiece_, height_ - firstRow(piece)); }

    // Encodes a piece from its rows. Safe to call for different pieces at once.
    virtual void encodePiece(const ImagePiece& piece) = 0;

    // Writes the whole file once every piece is encoded; false when the stream refused the data.
    virtual bool writeTo(std::FILE* file) const = 0;

protected:
    ImageEncoder(int width, int height, int rowsPerPiece)
        : width_(width), height_(height), rowsPerPiece_(rowsPerPiece) {}

private:
    int width_;
    int height_;
    int rowsPerPiece_;
};

//  PNG: 8-bit RGB, each channel clamped to [0, 1], times 255, rounded; no transfer curve.
//  EXR: 32-bit float RGB, unclamped, ZIP compression.
//  PFM: Portable Float Map, 32-bit float RGB, little-endian, rows from the bottom up.
std::unique_ptr<ImageEncoder> makeImageEncoder(ImageFormat format, int width, int height);

// The 8-bit value PNG stores for a channel (NaN gives 0).
unsigned char pngChannel(double value);

} // namespace nightdust::encoding
