#pragma once

#include "app/render/pixel_average.h"
#include "app/render/projection.h"

#include <host/nodes/render_records.h>
#include <host/plugins/shader.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

namespace host {
class Document;
}

namespace nightdust::app {

// Ends a started render on every way out, exceptions included.
class RenderSession {
public:
    explicit RenderSession(host::BaseShader& shader) : shader_(shader) {}
    ~RenderSession() { shader_.freeRender(); }
    RenderSession(const RenderSession&) = delete;
    RenderSession& operator=(const RenderSession&) = delete;

private:
    host::BaseShader& shader_;
};

// The side length of the stratified grid for `samples` sub-samples, or 0 when it is not a square.
int strataPerSide(int samples);

// The texture coordinate of sub-sample (i, j) of pixel (x, y) (i across, j down, both 0 .. n-1, n the
// strata per side): u = (x + (i + 0.5) / n) / width, v = (y + (j + 0.5) / n) / height. With one
// sample, the pixel centre.
double subSampleU(int x, int i, int n, int width);
double subSampleV(int y, int j, int n, int height);

// The stars a render leaves out of its image and hands over as a list instead: those of a smaller
// magnitude than `belowMagnitude`, asked for right after render start.
struct StarListing {
    double belowMagnitude = 4.0;
    std::vector<host::ListedStar> stars;
    int layers = 0; // the `stars` layers looked at
};

struct BandRenderOptions {
    int samples = 4;       // sub-samples per pixel, a square number
    int threads = 0;       // 0: every core
    bool progress = false; // progress bar on stderr
    bool bottomUp = false; // hand the rows over from the bottom row up
    PixelResolve pixels;   // how a pixel's samples are averaged and what the rows hold
    // Most bytes of rendered rows held at once (the rows in flight and those waiting to be written).
    // A writer that keeps up needs little; a larger window only costs clearing its pages.
    std::size_t rowMemory = std::size_t{8} << 20;
    // A band of the sheet: rows firstRow .. firstRow + rowCount - 1 (0: to the last row), each rendered
    // exactly as in the whole sheet, so that bands rendered apart join into the same image.
    int firstRow = 0;
    int rowCount = 0;
    // When given, the image leaves these stars out and they are listed here.
    StarListing* starListing = nullptr;
};

// Takes finished rows in order: `count` rows of the sheet's width, the first being number `first` in the
// order they are handed over (from the top of the band, or from its bottom with bottomUp).
using RowDelivery = std::function<void(const host::Color* rows, int first, int count)>;

// Throws for a render start's answer other than 0: OutOfMemoryError for the host's out-of-memory answer
// (the shader could not hold what the render needs), InputError for any other.
void checkRenderStart(host::Int32 answer);

// Renders the sheet through render start, the samples and render end, and hands its rows over in order
// on the calling thread while the render threads go on with the next ones. Only a window of rows is held:
// a thread waits before it starts rows beyond the window, so the memory is the same whatever the sheet's
// size. Pixel (x, y) is its sub-samples, at offsets (i + 0.5) / n across and (j + 0.5) / n down, in a
// fixed order (rows of the grid top to bottom, each left to right), averaged as options.pixels says; a
// sub-sample looks where the sheet says, and carries its footprint, and a pixel outside every face is
// black. So the result does not depend on the thread count.
// Returns false when `cancel` turned true (render end has run, some rows may have been handed over).
// With a star listing, the listed stars are asked for after render start; InputError with the shader's
// reason when it cannot list them. Throws InputError when render start fails or memory runs out; a delivery's
// exception stops the render and is passed on.
bool renderSheet(host::BaseShader& shader, host::Document* document, const Sheet& sheet,
                 const BandRenderOptions& options, const RowDelivery& deliver,
                 const std::atomic<bool>& cancel);

} // namespace nightdust::app
