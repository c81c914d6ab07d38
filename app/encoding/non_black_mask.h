#pragma once

#include "image_rows.h"

#include <bit>
#include <cstdint>
#include <vector>

namespace nightdust::encoding {

// Which pixels of an image are not black (all zero bits, which most of a sky is), one bit each. The
// encoders visit only those pixels and code the black between them as runs without reading it.
class NonBlackMask {
public:
    NonBlackMask() = default; // for no image
    // Room for an image of this size; no row is marked yet.
    NonBlackMask(int width, int height);

    bool empty() const { return words_.empty(); }

    // Notes which pixels of rows [first, first + count) are not black. Different rows may be marked
    // from different threads at once.
    void markRows(const ImageRows& image, int first, int count);

    // Calls visit(x) for every pixel of marked row y that is not black, left to right.
    template <typename Visit> void forEachIn(int y, Visit visit) const {
        const std::uint64_t* words = rowWords(y);
        for (int w = 0; w < wordsPerRow_; ++w)
            for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1)
                visit(64 * w + std::countr_zero(bits));
    }

private:
    const std::uint64_t* rowWords(int y) const {
        return words_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(wordsPerRow_);
    }

    int wordsPerRow_ = 0;
    std::vector<std::uint64_t> words_; // bit x % 64 of row y's word x / 64
};

// One piece of an image handed to an encoder: the image, whose rows of this piece are final, and the
// mask with those rows marked.
struct ImagePiece {
    int index = 0;
    const ImageRows& image;
    const NonBlackMask& nonBlack;
};

} // namespace nightdust::encoding
