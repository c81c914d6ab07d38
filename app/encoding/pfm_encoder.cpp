/*
 * Encodes PFM as plain floats. encodePiece narrows the doubles of one piece's rows into that
 * piece's own vector, so pieces can be filled in parallel, and writeTo later sends a text header
 * and the vectors in reverse. The rows stay top first in memory; only the writing order turns the
 * image over.
 */
#include "image_encoder.h"

#include <bit>
#include <string>
#include <vector>

namespace nightdust::encoding {

namespace {

// writeTo sends the floats as they lie in memory, with no byte swapping.
static_assert(std::endian::native == std::endian::little, "the PFM is written little-endian");

constexpr int PFM_ROWS_PER_PIECE = 16;

class PfmEncoder final : public ImageEncoder {
public:
    PfmEncoder(int width, int height)
        : ImageEncoder(width, height, PFM_ROWS_PER_PIECE), pieces_(static_cast<std::size_t>(pieceCount())) {}

    void encodePiece(const ImagePiece& source) override {
        const int piece = source.index;
        const std::size_t rowFloats = 3 * static_cast<std::size_t>(width());
        std::vector<float>& floats = pieces_[static_cast<std::size_t>(piece)];
        floats.resize(rowFloats * static_cast<std::size_t>(rowCount(piece)));
        float* out = floats.data();
        for (int y = firstRow(piece); y < firstRow(piece) + rowCount(piece); ++y)
            for (int x = 0; x < width(); ++x, out += 3) {
                const Rgb c = source.image.pixel(x, y);
                out[0] = static_cast<float>(c.r);
                out[1] = static_cast<float>(c.g);
                out[2] = static_cast<float>(c.b);
            }
    }

    // Needs every piece encoded first: one that was not is an empty vector, which adds no rows and
    // does not make this return false.
    bool writeTo(std::FILE* file) const override {
        // A negative scale marks little-endian data; rows go from the bottom up.
        const std::string head =
            "PF\n" + std::to_string(width()) + ' ' + std::to_string(height()) + "\n-1.0\n";
        if (std::fwrite(head.data(), 1, head.size(), file) != head.size())
            return false;
        const std::size_t rowFloats = 3 * static_cast<std::size_t>(width());
        // With 20 rows, piece 1 holds rows 16 to 19 and goes out as 19 down to 16, then piece 0 as
        // 15 down to 0. The row count comes from the vector's size, so a short last piece needs no
        // special case.
        for (auto piece = pieces_.rbegin(); piece != pieces_.rend(); ++piece)
            for (std::size_t row = piece->size() / rowFloats; row-- > 0;)
                if (std::fwrite(piece->data() + row * rowFloats, sizeof(float), rowFloats, file) != rowFloats)
                    return false;
        return true;
    }

private:
    std::vector<std::vector<float>> pieces_;
};

} // namespace

std::unique_ptr<ImageEncoder> makePfmEncoder(int width, int height) {
    return std::make_unique<PfmEncoder>(width, height);
}

} // namespace nightdust::encoding
