#pragma once

#include "../image_writers.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace nightdust::app {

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

    // Encodes piece `piece` (rows piece * rowsPerPiece() on) from the image's pixels. Safe to call for
    // different pieces at once.
    virtual void encodePiece(const RenderedImage& image, int piece) = 0;

    // Writes the whole file once every piece is encoded; false when the stream refused the data.
    virtual bool writeTo(std::FILE* file) const = 0;

protected:
    ImageEncoder(int width, int height, int rowsPerPiece)
        : width_(width), height_(height), rowsPerPiece_(rowsPerPiece) {}

    // The rows of a piece: [first, first + count).
    int firstRow(int piece) const { return piece * rowsPerPiece_; }
    int rowCount(int piece) const { return std::min(rowsPerPiece_, height_ - firstRow(piece)); }

private:
    int width_;
    int height_;
    int rowsPerPiece_;
};

std::unique_ptr<ImageEncoder> makePngEncoder(int width, int height);
std::unique_ptr<ImageEncoder> makeExrEncoder(int width, int height);
std::unique_ptr<ImageEncoder> makePfmEncoder(int width, int height);

std::unique_ptr<ImageEncoder> makeImageEncoder(ImageFormat format, int width, int height);

} // namespace nightdust::app
