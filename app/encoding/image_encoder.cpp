/*
 * Picks the encoder for a format from factories declared here and defined elsewhere, so callers
 * need only the ImageEncoder interface.
 */
#include "image_encoder.h"

namespace nightdust::encoding {

std::unique_ptr<ImageEncoder> makePngEncoder(int width, int height);
std::unique_ptr<ImageEncoder> makeExrEncoder(int width, int height);
std::unique_ptr<ImageEncoder> makePfmEncoder(int width, int height);

std::unique_ptr<ImageEncoder> makeImageEncoder(ImageFormat format, int width, int height) {
    switch (format) {
    case ImageFormat::Png:
        return makePngEncoder(width, height);
    case ImageFormat::Exr:
        return makeExrEncoder(width, height);
    // Leaves the switch for the return below it, which ends every path that no earlier case took.
    case ImageFormat::Pfm:
        break;
    }
    return makePfmEncoder(width, height);
}

} // namespace nightdust::encoding
