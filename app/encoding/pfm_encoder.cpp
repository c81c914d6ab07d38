#include "image_encoder.h"

#include <bit>
#include <string>
#include <vector>

namespace nightdust::app {

namespace {

static_assert(std::endian::native == std::endian::little, "the PFM is written little-endian");

constexpr int PFM_ROWS_PER_PIECE = 16;

class PfmEncoder final : public ImageEncoder {
public:
    PfmEncoder(int width, int height)
        : ImageEncoder(width, height, PFM_ROWS_PER_PIECE), pieces_(static_cast<std::size_t>(pieceCount())) {}

    void encodePiece(const RenderedImage& image, int piece) override {
        const std::size_t rowFloats = 3 * static_cast<std::size_t>(width());
        std::vector<float>& floats = pieces_[static_cast<std::size_t>(piece)];
        floats.resize(rowFloats * static_cast<std::size_t>(rowCount(piece)));
        const host::Color* pixel = image.pixels.data() + static_cast<std::size_t>(firstRow(piece)) * width();
        for (std::size_t i = 0; i < floats.size() / 3; ++i) {
            floats[3 * i] = static_cast<float>(pixel[i].r);
            floats[3 * i + 1] = static_cast<float>(pixel[i].g);
            floats[3 * i + 2] = static_cast<float>(pixel[i].b);
        }
    }

    bool writeTo(std::FILE* file) const override {
        // A negative scale marks little-endian data; rows go from the bottom up.
        const std::string head =
            "PF\n" + std::to_string(width()) + ' ' + std::to_string(height()) + "\n-1.0\n";
        if (std::fwrite(head.data(), 1, head.size(), file) != head.size())
            return false;
        const std::size_t rowFloats = 3 * static_cast<std::size_t>(width());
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

} // namespace nightdust::app
