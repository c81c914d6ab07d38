/*
 * Turns an export request into encoded image bytes, in files on disk or in a memory buffer. Both
 * entry points lay out a Sheet from the projection and share renderInto, which makes one row
 * writer per stream, passes each run of rendered rows to the writers it belongs to, and finishes
 * them only after a complete render. When the render is cancelled, the file path throws from
 * inside the atomic write, while the memory path returns an empty optional. A star list is
 * gathered during the render, so it is written after the images.
 */
#include "app/export/sky_export.h"

#include "app/document/scene.h"
#include "app/export/row_writers.h"
#include "app/render/band_renderer.h"
#include "app/system/app_errors.h"
#include "app/system/atomic_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

namespace nightdust::app {

namespace {

// Renders the sheet and streams its rows into one open stream per file. False when `cancel` stopped it.
bool renderInto(Scene& scene, const ExportRequest& request, const Sheet& sheet, const FileFormat& format,
                const std::vector<std::FILE*>& outs, const std::vector<std::string>& names,
                StarListing* listing, const std::atomic<bool>& cancel) {
    // EXR blocks are compressed on as many threads as render.
    const int compressionThreads = request.threads > 0
                                       ? request.threads
                                       : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    std::vector<std::unique_ptr<RowWriter>> writers;
    // Writer k belongs to stream k and so to sheet file k, which is how the delivery below picks a
    // writer by index.
    for (std::size_t k = 0; k < outs.size(); ++k)
        writers.push_back(
            makeRowWriter(outs[k], names[k], format, sheet.width(), sheet.rowsPerFile(), compressionThreads));
    BandRenderOptions options;
    options.samples = request.samples;
    options.threads = request.threads;
    options.progress = request.progress;
    // All writers share one format, so the first answers for the row order of the whole sheet;
    // there must be at least one stream.
    options.bottomUp = writers.front()->bottomUp();
    options.pixels = pixelResolveFor(request);
    options.rowMemory = request.rowMemory;
    options.starListing = listing;
    const int width = sheet.width();
    const int height = sheet.height();
    const int rowsPerFile = sheet.rowsPerFile();
    // Rows come in the writers' order; a run may end one face and begin the next.
    const auto deliver = [&](const host::Color* rows, int first, int count) {
        // Splits a run at file boundaries. With 100 rows per file, top down, first = 90 and count
        // = 30 gives 10 rows to file 0, then 20 to file 1.
        while (count > 0) {
            // `first` counts rows in delivery order. Bottom up it is mirrored, so the last file
            // fills first: with height 600, first = 90 is sheet row 509, in file 5, with 10 rows
            // left (509 - 500 + 1).
            const int y = options.bottomUp ? height - 1 - first : first;
            const int file = y / rowsPerFile;
            const int leftInFile =
                options.bottomUp ? y - file * rowsPerFile + 1 : (file + 1) * rowsPerFile - y;
            const int take = std::min(count, leftInFile);
            writers[static_cast<std::size_t>(file)]->write(rows, take);
            rows += static_cast<std::size_t>(take) * static_cast<std::size_t>(width);
            first += take;
            count -= take;
        }
    };
    // Counts rows only after their writers have taken them, so a write that throws is not counted.
    // Relaxed order is enough for a bare progress number that publishes no other data.
    const RowDelivery counted = [&](const host::Color* rows, int first, int count) {
        deliver(rows, first, count);
        if (request.rowsWritten)
            request.rowsWritten->fetch_add(count, std::memory_order_relaxed);
    };
    // A cancelled render leaves the writers unfinished, so the streams hold incomplete images that
    // the caller must discard.
    if (!renderSheet(scene.shader(), &scene.document(), sheet, options, counted, cancel))
        return false;
    for (const std::unique_ptr<RowWriter>& writer : writers)
        writer->finish();
    return true;
}

FileFormat formatFor(const ExportRequest& request, const Sheet& sheet) {
    FileFormat format = request.format;
    format.latLongMap = sheet.isPanorama();
    return format;
}

// The angle of one of the image's pixels, in degrees, that a star's core in pixels is measured by: a
// panorama's height, a cube face's centre, a camera's centre.
double pixelDegrees(const ProjectionSettings& p) {
    constexpr double DEGREES_PER_RADIAN = 180.0 / 3.141592653589793;
    // A face spans -1 to 1 on a plane at distance one, so a pixel is 2 / faceSize wide there, and
    // at the centre that is nearly its angle in radians: 1024 pixels give about 0.112 degrees.
    if (p.projection == Projection::Cube)
        return 2.0 / p.faceSize * DEGREES_PER_RADIAN;
    if (p.projection == Projection::Camera) {
        const CameraView view =
            cameraView(p.camera.yaw, p.camera.pitch, p.camera.fieldOfView, p.width, p.height);
        return 2.0 * view.halfHeight / p.height * DEGREES_PER_RADIAN;
    }
    return 180.0 / p.height;
}

} // namespace

PixelResolve pixelResolveFor(const ExportRequest& request) {
    PixelResolve pixels;
    pixels.averaging = request.averaging;
    // The condition groups as (PNG or raw), so a raw float file takes display values just as a PNG
    // does.
    pixels.values = request.format.kind == FileKind::Png || request.format.raw ? PixelValues::Display
                                                                               : PixelValues::Light;
    pixels.toneMap = request.format.toneMap;
    return pixels;
}

std::vector<std::filesystem::path> renderExport(Scene& scene, const ExportRequest& request,
                                                const std::atomic<bool>& cancel) {
    const Sheet sheet(request.projection);
    const std::vector<std::filesystem::path> files = outputFiles(request.projection, request.output);
    const FileFormat format = formatFor(request, sheet);
    std::error_code ec;
    // Looked up before anything is written, and only to word the interruption message. The
    // error_code overload keeps a failed lookup from throwing; it counts as no existing file.
    const bool replacing = std::filesystem::exists(files.front(), ec);
    std::vector<std::string> names;
    for (const std::filesystem::path& file : files)
        names.push_back(file.string());
    // Images come first and the star list last; the callback below relies on that order to tell
    // their streams apart.
    std::vector<std::filesystem::path> targets = files;
    StarListing ownListing;
    StarListing* listing = nullptr;
    if (request.starList) {
        targets.push_back(request.starList->file);
        // A caller's listing is filled in place so it can be read after the export; otherwise a
        // local one serves. The magnitude limit must be set before the render, which receives this
        // listing.
        listing = request.listed ? request.listed : &ownListing;
        listing->belowMagnitude = request.starList->belowMagnitude;
    }
    writeFilesAtomically(
        targets,
        [&](const std::vector<std::FILE*>& outs) {
            // Leaves out the star list's stream, which must not get a row writer.
            const std::vector<std::FILE*> images(outs.begin(),
                                                 outs.begin() + static_cast<long>(files.size()));
            if (!renderInto(scene, request, sheet, format, images, names, listing, cancel))
                throw InputError(
                    replacing ? files.front().string() + ": interrupted; not written, the file is as it was"
                              : files.front().string() + ": render stopped (interrupted); no image written");
            // Exposure is in powers of two: 1 doubles the listed light, -2 scales it by 0.25.
            if (listing)
                writeStarList(outs.back(), starListFormatFor(request.starList->file),
                              starListRows(listing->stars, pixelDegrees(request.projection),
                                           std::exp2(format.exposure), request.starList->engine));
        },
        request.confinedTo);
    return files;
}

std::optional<std::string> renderToMemory(Scene& scene, const ExportRequest& request,
                                          const std::atomic<bool>& cancel) {
    const Sheet sheet(request.projection);
    if (sheet.fileCount() != 1)
        throw UsageError("an image in memory is one file: not cube faces");
    char* buffer = nullptr;
    std::size_t size = 0;
    // The stream allocates and grows the buffer itself; pointer and size are dependable only after
    // a flush or close, and the buffer must be freed here.
    std::FILE* memory = ::open_memstream(&buffer, &size);
    if (!memory)
        throw OutOfMemoryError("cannot encode the image: out of memory");
    bool finished = false;
    try {
        finished = renderInto(scene, request, sheet, formatFor(request, sheet), {memory},
                              {request.output.string()}, nullptr, cancel);
    } catch (...) {
        // Closing comes first because the stream still uses the buffer until then.
        std::fclose(memory);
        std::free(buffer);
        throw;
    }
    // Closing flushes the last bytes and may need more memory, so its result decides whether the
    // image is complete.
    const bool closed = std::fclose(memory) == 0;
    std::optional<std::string> bytes;
    if (finished && closed && buffer)
        bytes.emplace(buffer, size);
    std::free(buffer);
    if (!closed)
        throw OutOfMemoryError("cannot encode the image: out of memory");
    return bytes;
}

} // namespace nightdust::app
