/*
 * Renders the items of a batch and joins finished bands into images, using the manifest to skip
 * work already done. runItem builds the item's scene with itemScene, which also yields the input
 * hash, compares that with the manifest, renders an image or a band, and records the result.
 * joinImage repeats the same state check for each band of an image before it copies their rows
 * into the final file. Files are written before their records, so a run stopped between the two
 * leaves an output without a matching record, which is rendered again.
 */
#include "app/batch/batch_run.h"

#include "app/batch/band_file.h"
#include "app/document/json_format.h"
#include "app/document/reseed.h"
#include "app/document/scene_document.h"
#include "app/export/export_options.h"
#include "app/export/row_writers.h"
#include "app/export/sky_export.h"
#include "app/render/band_renderer.h"
#include "app/system/app_errors.h"
#include "app/system/atomic_file.h"
#include "app/system/message_text.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace nightdust::app {

namespace {

// Shared by whole images, bands and joins, so all three derive their request from the plan in the
// same way. Samples and threads are set on the request afterwards, as they are not passed through
// the options.
ExportRequest requestFor(const BatchPlan& plan, const std::filesystem::path& output, int threads) {
    ExportOptions options;
    options.output = output.string();
    options.outputGiven = true;
    options.width = plan.width;
    options.height = plan.height;
    ExportRequest request = exportRequestFor(options);
    request.samples = plan.samples;
    request.threads = threads;
    return request;
}

BandShape shapeOf(const BatchPlan& plan, const BatchItem& item) {
    return {plan.width, plan.height, item.firstRow, item.rowCount};
}

// Renders one band of the image into its band file, written atomically.
void renderBand(Scene& scene, const BatchPlan& plan, const BatchItem& item, int threads,
                const std::atomic<bool>& cancel) {
    // Built from the image's name, not the band file's, so that a band and the later join work
    // from the same request.
    const ExportRequest request = requestFor(plan, item.imageFile, threads);
    const Sheet sheet(request.projection);
    BandRenderOptions options;
    options.samples = plan.samples;
    options.threads = threads;
    options.pixels = pixelResolveFor(request);
    options.firstRow = item.firstRow;
    options.rowCount = item.rowCount;
    const std::string name = item.outputFile.string();
    writeFileAtomically(item.outputFile, [&](std::FILE* out) {
        writeBandHeader(out, shapeOf(plan, item));
        // Appends rows as raw colours after the header, in the order they are delivered. With a
        // width of 2048, a delivery of 16 rows must write 32768 colours; a smaller count from
        // fwrite means the write failed.
        const RowDelivery deliver = [&](const host::Color* rows, int, int count) {
            const std::size_t colours =
                static_cast<std::size_t>(count) * static_cast<std::size_t>(plan.width);
            if (std::fwrite(rows, sizeof(host::Color), colours, out) != colours)
                throw InputError(name + ": cannot write the band");
        };
        // A stopped render only returns false. It is turned into an exception so that the atomic
        // write is abandoned instead of putting an incomplete band in place.
        if (!renderSheet(scene.shader(), &scene.document(), sheet, options, deliver, cancel))
            throw InputError(name + ": render stopped (interrupted); no band written");
    });
}

// Chains the input and output hashes of the bands in band order, so the joined image becomes stale
// when a band is rendered again with different settings or different bytes. A band without a
// record adds nothing, so the hash is meaningful once all the bands are done, which joinImage
// makes sure of first.
std::string imageInputHash(const BatchPlan& plan, const BatchManifest& manifest, int image) {
    std::string inputs;
    for (int band = 0; band < plan.bands; ++band) {
        const OutputRecord* record = manifest.item(image * plan.bands + band);
        if (record)
            inputs += record->inputHash + record->outputHash + "\n";
    }
    return hashText(inputs);
}

} // namespace

Scene itemScene(const BatchPlan& plan, const BatchItem& item, std::string& inputHash) {
    const std::string shown = plan.document.string();
    // Missing images are let through here and in the reload after reseeding. Only the last load
    // refuses them, when the assignments have been made.
    Scene base = loadScene(plan.document, MissingImages::Kept);
    Json document = sceneToJson(base);
    if (item.seed) {
        reseedDocument(document, *item.seed);
        base = loadSceneJson(document, shown, base.folder, MissingImages::Kept);
    }
    for (const std::string& assignment : item.assignments)
        applyAssignment(base, shown, assignment);
    // Taken again because the assignments changed the scene, not the JSON it came from.
    document = sceneToJson(base);
    const std::string settings = "width " + std::to_string(plan.width) + ", height " +
                                 std::to_string(plan.height) + ", samples " + std::to_string(plan.samples) +
                                 ", rows " + std::to_string(item.firstRow) + " + " +
                                 std::to_string(item.rowCount) + "\n";
    // Set before the last load, so the caller has the hash even if that load throws. The settings
    // are part of it because they change the pixels without changing the document: band 1 of 4
    // over 10 rows adds "rows 3 + 3". The thread count is left out, so changing it does not make
    // outputs stale.
    inputHash = hashText(settings + formatJson(document));
    Scene scene = loadSceneJson(document, shown, base.folder, MissingImages::Refused);
    // Carried over from the scene the assignments were applied to, rather than left as the last
    // load sets them.
    scene.engine = base.engine;
    scene.filmAspect = base.filmAspect;
    return scene;
}

// A recorded failure is reported at once, without loading the scene. Otherwise the whole scene is
// built just to get its hash, so this costs a document load per call.
OutputState itemState(const BatchPlan& plan, const BatchManifest& manifest, const BatchItem& item,
                      std::string& message) {
    const OutputRecord* record = manifest.item(item.index);
    if (record && !record->failure.empty()) {
        message = record->failure;
        return OutputState::Failed;
    }
    std::string inputHash;
    try {
        // Only the hash is wanted and the scene is dropped. A scene that cannot be built counts as
        // Failed even when no try has been recorded.
        itemScene(plan, item, inputHash);
    } catch (const std::exception& e) {
        message = e.what();
        return OutputState::Failed;
    }
    return stateOf(record, item.outputFile, inputHash);
}

ItemOutcome runItem(const BatchPlan& plan, BatchManifest& manifest, int n, const BatchRunOptions& options,
                    const std::atomic<bool>& cancel) {
    // Outside the try block, so a number beyond the batch throws to the caller instead of being
    // recorded as a failed item.
    const BatchItem item = plan.item(n);
    manifest.reload();
    try {
        std::string inputHash;
        Scene scene = itemScene(plan, item, inputHash);
        // Only Done skips the render. The scene has to be built first, since its hash is what the
        // record is compared with.
        if (!options.force && stateOf(manifest.item(n), item.outputFile, inputHash) == OutputState::Done)
            return ItemOutcome::UpToDate;
        // Comes before the render, so that an output that cannot be written fails early rather
        // than after the long work.
        checkWritableTarget(item.outputFile);
        scene.prepareRenderSettings(plan.width, plan.height);
        if (plan.bands == 1) {
            ExportRequest request = requestFor(plan, item.outputFile, options.threads);
            renderExport(scene, request, cancel);
        } else {
            renderBand(scene, plan, item, options.threads, cancel);
        }
        // Must follow the write, as the record describes the file as it is on disk.
        manifest.recordItem(n, recordOf(item.outputFile, inputHash));
        if (!options.quiet)
            std::fprintf(stderr, "item %d: wrote %s\n", n, printableText(item.outputFile.string()).c_str());
        return ItemOutcome::Rendered;
    } catch (const std::exception& e) {
        // Tested before anything is recorded: a stopped render arrives here as an exception too,
        // and must not be stored as a failure. The item's earlier record stays as it was.
        if (cancel.load())
            return ItemOutcome::Interrupted;
        // Replaces the item's record with one that holds the message alone, so itemState reports
        // Failed until a later run succeeds.
        OutputRecord failed;
        failed.failure = e.what();
        manifest.recordItem(n, failed);
        std::fprintf(stderr, "item %d: %s\n", n, printableText(e.what()).c_str());
        return ItemOutcome::Failed;
    }
}

// Stops at the first band that is not Done and names it, leaving the image file untouched. The
// manifest is reloaded first because the bands may have been recorded by other processes.
bool joinImage(const BatchPlan& plan, BatchManifest& manifest, int image, const BatchRunOptions& options,
               std::string& message) {
    manifest.reload();
    std::vector<BatchItem> bands;
    for (int band = 0; band < plan.bands; ++band) {
        BatchItem item = plan.item(image * plan.bands + band);
        std::string why;
        const OutputState state = itemState(plan, manifest, item, why);
        if (state != OutputState::Done) {
            message = "item " + std::to_string(item.index) + " (band " + std::to_string(band) + ") is " +
                      stateName(state) + (why.empty() ? std::string() : ": " + why);
            return false;
        }
        bands.push_back(std::move(item));
    }
    const std::filesystem::path& file = bands.front().imageFile;
    const std::string inputHash = imageInputHash(plan, manifest, image);
    if (!options.force && stateOf(manifest.image(image), file, inputHash) == OutputState::Done)
        return true;

    // hardware_concurrency may return 0 when the count is unknown, so at least one thread is used.
    const int threads = options.threads > 0
                            ? options.threads
                            : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    const ExportRequest request = requestFor(plan, file, threads);
    FileFormat format = request.format;
    format.latLongMap = Sheet(request.projection).isPanorama();
    const std::string name = file.string();
    writeFileAtomically(file, [&](std::FILE* out) {
        const std::unique_ptr<RowWriter> writer =
            makeRowWriter(out, name, format, plan.width, plan.height, threads);
        std::vector<host::Color> row(static_cast<std::size_t>(plan.width));
        std::unique_ptr<BandReader> reader;
        int openBand = -1;
        for (int k = 0; k < plan.height; ++k) {
            // y counts from the top, as the bands do, while k counts in the order the format wants
            // its rows. For 10 rows in 4 bands written bottom up, k = 0 is y = 9, which is row 1
            // of band 3, whose first row is 8.
            const int y = writer->bottomUp() ? plan.height - 1 - k : k;
            int band = 0;
            while (band + 1 < plan.bands && plan.bandFirstRow(band + 1) <= y)
                ++band;
            if (band != openBand) {
                // Closes the old band before opening the next, so one band file at most is open.
                // Rows run steadily up or down, so each band is opened once.
                reader.reset();
                reader = std::make_unique<BandReader>(bands[static_cast<std::size_t>(band)].outputFile,
                                                      shapeOf(plan, bands[static_cast<std::size_t>(band)]));
                openBand = band;
            }
            reader->readRow(y - plan.bandFirstRow(band), row.data());
            writer->write(row.data(), 1);
        }
        // Inside the callback, so the format's closing data is in the file before it takes the
        // place of the old one.
        writer->finish();
    });
    manifest.recordImage(image, recordOf(file, inputHash));
    if (!options.quiet)
        std::fprintf(stderr, "image %d: joined %d bands into %s\n", image, plan.bands,
                     printableText(name).c_str());
    return true;
}

} // namespace nightdust::app
