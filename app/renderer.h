#pragma once

#include "image_writers.h"

#include <host/shader.h>

#include <atomic>
#include <optional>

namespace host {
class Document;
}

namespace nightdust::app {

// Told of each band of rows once its pixels are final, on the render thread that finished it, while
// other rows still render.
using encoding::RowObserver;

struct RenderOptions {
    int width = 2048;
    int height = 1024;
    int samples = 4;       // sub-samples per pixel, a square number
    int threads = 0;       // 0: every core
    bool progress = false; // progress bar on stderr
    RowObserver* rowObserver = nullptr;
};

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

// Renders the shader through render start, the samples and render end. Pixels are independent: each
// is the sum of its sub-samples in a fixed order (rows of the grid top to bottom, each left to right)
// divided by their count, so the image does not depend on the thread count. Rows are handed to the
// threads in bands as they become free. When `cancel` turns true the threads stop, render end still
// runs and nothing is returned. Throws InputError when render start fails.
std::optional<RenderedImage> renderImage(host::BaseShader& shader, host::Document* document,
                                         const RenderOptions& options, const std::atomic<bool>& cancel);

} // namespace nightdust::app
