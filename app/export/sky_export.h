#pragma once

#include "app/export/export_format.h"
#include "app/export/export_presets.h"
#include "app/export/star_list_file.h"
#include "app/render/band_renderer.h"
#include "app/render/pixel_average.h"
#include "app/render/projection.h"
#include "app/system/atomic_file.h"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nightdust::app {

class Scene;

// render --star-list: the stars the image leaves out, written to `file` with it.
struct StarListRequest {
    std::filesystem::path file;
    double belowMagnitude = DEFAULT_STAR_LIST_LIMIT;
    const ExportPreset* engine = nullptr; // directions in its world axes, else in the sky frame
};

struct ExportRequest {
    ProjectionSettings projection;
    FileFormat format;
    std::filesystem::path output; // for cube faces, the name the six files are made from
    int samples = 4;
    SampleAveraging averaging = SampleAveraging::Linear;
    int threads = 0;
    bool progress = false;
    std::size_t rowMemory = std::size_t{8} << 20; // see BandRenderOptions
    std::atomic<int>* rowsWritten = nullptr;      // when given, counts the sheet's rows as they are written
    ConfinedTo confinedTo; // the editor's: the files stay below the document's folder, no link followed
    std::optional<StarListRequest> starList;
    StarListing* listed = nullptr; // when given with starList, what was listed
};

// How the request's pixels are resolved from their samples: a float file holds light unless --raw asks
// for the display values; a PNG holds display values, tone-mapped as asked.
PixelResolve pixelResolveFor(const ExportRequest& request);

// Renders the scene as the request lays it out and streams the rows into the file or files as they are
// finished, each written atomically and a set of faces all or none; with a star list, the list is one
// more file of the set. Returns the image files written. Throws
// InputError when the render or a write fails or a signal stopped it (then no file is touched).
std::vector<std::filesystem::path> renderExport(Scene& scene, const ExportRequest& request,
                                                const std::atomic<bool>& cancel);

// The same render of a single file (not cube faces) written to memory: the file's bytes exactly as
// renderExport would write them (`output` only names it in messages). Nothing when `cancel` stopped it.
std::optional<std::string> renderToMemory(Scene& scene, const ExportRequest& request,
                                          const std::atomic<bool>& cancel);

} // namespace nightdust::app
