#include "app/cli.h"

#include "app/batch/batch_command.h"
#include "app/document/describe.h"
#include "app/document/json_format.h"
#include "app/document/layer_order.h"
#include "app/document/layer_presets.h"
#include "app/document/panel_buttons.h"
#include "app/document/reseed.h"
#include "app/document/scene_document.h"
#include "app/editor/editor_command.h"
#include "app/export/export_options.h"
#include "app/export/sky_export.h"
#include "app/render/band_renderer.h"
#include "app/render/render_limits.h"
#include "app/render/sky_frame.h"
#include "app/system/app_errors.h"
#include "app/system/atomic_file.h"
#include "app/system/file_lock.h"
#include "app/system/host_session.h"
#include "app/system/interrupt.h"
#include "app/system/memory_reserve.h"
#include "app/system/message_text.h"
#include "app/system/output_stream.h"

#include <CLI/CLI.hpp>
#include <host/images/png_image.h>
#include <nightdust/parameters.h>

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <thread>

namespace nightdust::app {

namespace {

// A petabyte of mask and a day of waiting are as good as no limit, and keep the counts in range.
constexpr double MAX_MASK_MEMORY = 1e9; // MB
constexpr double MAX_LOCK_WAIT = 86400; // seconds

struct Options {
    std::string plugins;
    double maskMemory = static_cast<double>(host::DEFAULT_IMAGE_MEMORY_LIMIT >> 20); // MB
    double lockWait = static_cast<double>(DEFAULT_LOCK_WAIT.count());                // seconds

    bool verbose = false;

    std::string scene;
    int width = 2048;
    int height = 1024;
    int samples = 4;
    int threads = 0;
    bool quiet = false;

    ExportOptions exportOptions;

    std::vector<std::string> sampleArgs;
    std::vector<double> direction; // sample --direction X Y Z
    bool json = false;
    bool all = false;
    std::string button;
    std::vector<std::string> assignments;
    bool force = false;

    int port = 0;
    bool noBrowser = false;
    bool sphere = false;               // init --sphere
    std::optional<std::uint64_t> seed; // render --seed, set --reseed

    std::string layerAction;               // layer: move, duplicate, remove or insert
    std::vector<std::string> layerNumbers; // layer: FROM TO, or N
    bool listPresets = false;              // layer --presets
    std::string preset;                    // layer insert N --preset NAME
    std::string presetDescription;         // layer save-preset N NAME --description TEXT
    bool listExamples = false;             // init --examples
    std::string example;                   // init --example NAME

    BatchCommand batch; // batch FILE, render --batch FILE --item N
    int batchItem = -1;
};

// The value within [low, high]; NaN, which passes every range check, gives `low`.
double within(double value, double low, double high) {
    return value >= low ? std::min(value, high) : low;
}

std::filesystem::path pluginFolder(const Options& o) {
    return o.plugins.empty() ? defaultPluginFolder() : std::filesystem::path(o.plugins);
}

void printWarnings(const Scene& scene) {
    for (const std::string& warning : scene.warnings)
        std::fprintf(stderr, "warning: %s\n", printableText(warning).c_str());
}

// What a command needs of the document: pixels (render, sample) or only its values (describe, set,
// press), which may keep a mask image that cannot be read so that it can be replaced or cleared.
enum class SceneUse { Render, Edit };

// A new instance when no file is named. A failure the plug-in recovered from while the document was
// built may have spent the memory kept for failures: it is set aside again before the next step.
Scene openScene(const std::string& file, SceneUse use) {
    Scene scene = file.empty() ? Scene()
                               : loadScene(file, use == SceneUse::Render ? MissingImages::Refused
                                                                         : MissingImages::Kept);
    if (file.empty()) {
        scene.folder = ".";
        // Rendered without a document, the new instance takes its stretch from the image's width ÷
        // height, so its stars are round on the default 2:1 image. A new instance itself keeps the
        // custom aspect of 1, right for the host's square previews; init and describe show that.
        if (use == SceneUse::Render)
            startNewDocument(scene, false);
    }
    printWarnings(scene);
    keepMemoryForFailuresOrStop();
    return scene;
}

// The scene with every seed drawn again from `n`, loaded as a document with those values would be.
Scene reseeded(const Scene& scene, const std::string& shownName, std::uint64_t n) {
    Json document = sceneToJson(scene);
    reseedDocument(document, n);
    Scene result = loadSceneJson(document, shownName.empty() ? "the new instance" : shownName, scene.folder,
                                 MissingImages::Kept);
    result.engine = scene.engine;
    result.filmAspect = scene.filmAspect;
    return result;
}

void checkThreadCount(int threads) {
    if (threads < 0)
        throw UsageError("--threads must be 0 (every core) or more");
    // Each thread holds its own rows and stack: a mistyped count must not take the machine's memory.
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    const int maxThreads = std::max(256, 64 * cores);
    if (threads > maxThreads)
        throw UsageError("--threads " + std::to_string(threads) + ": at most " + std::to_string(maxThreads) +
                         " (64 for each of the " + std::to_string(cores) + " cores, at least 256)");
}

// batch FILE, and render --batch FILE --item N: the item rendered whatever the manifest says.
int runBatch(Options o, bool fromRender) {
    checkThreadCount(o.threads);
    BatchCommand& c = o.batch;
    c.pluginsGiven = !o.plugins.empty();
    c.pluginFolder = pluginFolder(o);
    c.verbose = o.verbose;
    c.threads = o.threads;
    c.quiet = o.quiet;
    if (o.batchItem >= 0)
        c.item = o.batchItem;
    if (fromRender) {
        if (!c.item)
            throw UsageError("render --batch FILE: expected --item N, the item to render");
        if (!o.scene.empty() || o.exportOptions.outputGiven)
            throw UsageError(
                "render --batch FILE --item N: the batch file names the document and the output");
        c.force = true;
    }
    const int modes = (c.item ? 1 : 0) + (c.list ? 1 : 0) + (c.join ? 1 : 0) + (c.slurm ? 1 : 0);
    if (modes > 1)
        throw UsageError("batch: --item, --list, --join and --slurm go one at a time");
    return runBatchCommand(c);
}

int runRender(const Options& o) {
    if (!o.batch.batchFile.empty())
        return runBatch(o, true);
    ExportRequest request = exportRequestFor(o.exportOptions);
    if (strataPerSide(o.samples) == 0)
        throw UsageError("--samples " + std::to_string(o.samples) +
                         ": must be a square number (1, 4, 9, 16, ...)");
    checkThreadCount(o.threads);
    for (const std::filesystem::path& file : outputFiles(request.projection, request.output))
        checkWritableTarget(file);
    if (request.starList)
        checkWritableTarget(request.starList->file);

    const auto start = std::chrono::steady_clock::now();
    HostSession session(pluginFolder(o), o.verbose);
    Scene scene = openScene(o.scene, SceneUse::Render);
    if (o.seed)
        scene = reseeded(scene, o.scene, *o.seed);
    const auto [textureWidth, textureHeight] = textureSizeFor(request.projection);
    scene.prepareRenderSettings(textureWidth, textureHeight);
    // Without Sky Sphere the texture is a flat picture: on a cube, through a camera or in an engine its
    // stars stretch towards the poles and are cut at the panorama's edges.
    if ((request.projection.projection != Projection::Equirect || o.exportOptions.preset) &&
        !scene.shader().data().getBool(SKY_SPHERE)) {
        const std::string name = o.scene.empty() ? std::string("the new instance") : printableText(o.scene);
        std::fprintf(
            stderr,
            "warning: %s: Sky Sphere is off, so on cube faces, through a camera and in engines the stars "
            "stretch towards "
            "the poles and are cut where the panorama's edges meet; turn it on with: nightdust set %s "
            "sky_sphere=true\n",
            name.c_str(), o.scene.empty() ? "SCENE" : printableText(o.scene).c_str());
    }

    request.samples = o.samples;
    request.threads = o.threads;
    request.progress = !o.quiet && ::isatty(STDERR_FILENO);
    // The rows are written as they are finished; a stop leaves every file as it was.
    InterruptFlag interrupt;
    StarListing listed;
    request.listed = &listed;
    const std::vector<std::filesystem::path> files = renderExport(scene, request, interrupt.flag());
    // A sky of no `stars` layer lists nothing: said, but not refused, so a batch of skies goes on.
    if (request.starList && listed.layers == 0)
        std::fprintf(stderr, "warning: %s has no stars layer (mode stars): the star list %s is empty\n",
                     o.scene.empty() ? "the new instance" : printableText(o.scene).c_str(),
                     printableText(request.starList->file.string()).c_str());
    if (!o.quiet) {
        // On stderr with the progress: stdout carries only results (sample's colour, describe's panel).
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const Sheet sheet(request.projection);
        const std::string shown = files.size() == 1
                                      ? files.front().string()
                                      : files.front().string() + " ... " + files.back().string();
        std::fprintf(stderr, "wrote %s (%s%d × %d, %d sample%s, %.1f s)\n", printableText(shown).c_str(),
                     files.size() == 1 ? "" : "6 faces of ", sheet.width(), sheet.rowsPerFile(), o.samples,
                     o.samples == 1 ? "" : "s", seconds);
        if (request.starList)
            std::fprintf(stderr, "wrote %s (%zu star%s brighter than magnitude %g, left out of the image)\n",
                         printableText(request.starList->file.string()).c_str(), listed.stars.size(),
                         listed.stars.size() == 1 ? "" : "s", request.starList->belowMagnitude);
    }
    return 0;
}

double parseCoordinate(const std::string& text, const char* name) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        throw UsageError(std::string(name) + " '" + text + "': expected a number");
    return value;
}

bool looksLikeNumber(const std::string& text) {
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size();
}

// The colour one sample gives at (u, v, w), through render start and render end, as "r g b".
void printSample(const Options& o, const std::string& sceneFile, const host::Vector3& point) {
    host::SampleRecord record;
    record.p = point;
    checkRenderSize(o.width, o.height);

    HostSession session(pluginFolder(o), o.verbose);
    Scene scene = openScene(sceneFile, SceneUse::Render);
    scene.prepareRenderSettings(o.width, o.height);
    host::RenderInitRecord init;
    init.document = &scene.document();
    const host::Int32 started = scene.shader().initRender(init);
    host::Color color;
    if (started == 0)
        color = scene.shader().sample(record);
    scene.shader().freeRender();
    checkRenderStart(started);
    char line[128];
    std::snprintf(line, sizeof line, "%.17g %.17g %.17g\n", color.r, color.g, color.b);
    writeOutput(line);
}

// sample [SCENE] --direction X Y Z: the texture point that direction of the sky frame looks at, as a cube
// face's pixel does.
int runSampleDirection(const Options& o) {
    if (o.sampleArgs.size() > 1)
        throw UsageError("sample --direction X Y Z: expected at most a document besides the direction; got " +
                         std::to_string(o.sampleArgs.size()) + " arguments");
    const Direction d{o.direction[0], o.direction[1], o.direction[2]};
    if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z) ||
        (d.x == 0 && d.y == 0 && d.z == 0))
        throw UsageError("--direction: expected three finite numbers X Y Z, not all 0");
    const TexturePoint p = texturePointOf(d);
    printSample(o, o.sampleArgs.empty() ? std::string() : o.sampleArgs.front(), host::Vector3{p.u, p.v, 0.0});
    return 0;
}

int runSample(const Options& o) {
    // [SCENE] U V [W]: with three arguments the first is the scene unless it is a number.
    std::vector<std::string> args = o.sampleArgs;
    if (!o.direction.empty())
        return runSampleDirection(o);
    if (args.size() < 2 || args.size() > 4)
        throw UsageError("sample: expected [SCENE] U V [W]: a document (optional), then two or three "
                         "coordinates; got " +
                         std::to_string(args.size()) + " argument" + (args.size() == 1 ? "" : "s"));
    std::string sceneFile;
    if (args.size() == 4 || (args.size() == 3 && !looksLikeNumber(args[0]))) {
        sceneFile = args.front();
        args.erase(args.begin());
    }
    if (args.size() < 2 || args.size() > 3)
        throw UsageError("sample: expected [SCENE] U V [W]");
    const host::Vector3 point{parseCoordinate(args[0], "U"), parseCoordinate(args[1], "V"),
                              args.size() == 3 ? parseCoordinate(args[2], "W") : 0.0};
    printSample(o, sceneFile, point);
    return 0;
}

int runDescribe(const Options& o) {
    HostSession session(pluginFolder(o), o.verbose);
    Scene scene = openScene(o.scene, SceneUse::Edit);
    // The panel depends on the render settings (the render engine disables Material Switch).
    scene.prepareRenderSettings(o.width, o.height);
    std::string text;
    try {
        text = o.json ? formatJson(describeJson(scene)) : describeText(scene, o.all);
    } catch (const InputError& e) {
        throw InputError((o.scene.empty() ? std::string("a new instance") : o.scene) + ": " + e.what());
    }
    if (!o.json) {
        // Values from the document (a mask's file name) reach a terminal: a text-direction mark or a
        // control character in them is shown escaped, line by line. JSON keeps the text as it is.
        std::string shown;
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            const std::string_view line = std::string_view(text).substr(start, end - start);
            shown += printableText(line, 8 * line.size() + 16); // room for every escape: nothing cut
            if (end < text.size())
                shown += '\n';
            start = end + 1;
        }
        text = std::move(shown);
    }
    writeOutput(text);
    return 0;
}

std::chrono::milliseconds lockWait(const Options& o) {
    return std::chrono::milliseconds(static_cast<long long>(within(o.lockWait, 0.0, MAX_LOCK_WAIT) * 1000.0));
}

int runPress(const Options& o) {
    const bool edits = o.button != "about"; // the about box shows a text and changes nothing
    if (edits)
        checkWritableTarget(o.scene);
    HostSession session(pluginFolder(o), o.verbose);
    std::optional<DocumentLock> lock;
    if (edits)
        lock.emplace(o.scene, lockWait(o));
    Scene scene = openScene(o.scene, SceneUse::Edit);
    pressPanelButton(scene, o.scene, o.button);
    if (edits)
        saveScene(scene, o.scene);
    return 0;
}

int runSet(const Options& o) {
    checkWritableTarget(o.scene);
    HostSession session(pluginFolder(o), o.verbose);
    const DocumentLock lock(o.scene, lockWait(o));
    Scene scene = openScene(o.scene, SceneUse::Edit);
    scene.warnings.clear(); // shown once, when it was opened
    if (o.assignments.empty() && !o.seed)
        throw UsageError("set: expected KEY=VALUE assignments, --reseed N, or both");
    if (o.seed)
        scene = reseeded(scene, o.scene, *o.seed);
    for (const std::string& assignment : o.assignments)
        applyAssignment(scene, o.scene, assignment);
    printWarnings(scene);
    describeBeforeSaving(scene, o.scene);
    saveScene(scene, o.scene);
    return 0;
}

void printPresetList() {
    const PresetList list = layerPresets();
    for (const std::string& warning : list.warnings)
        std::fprintf(stderr, "warning: %s\n", printableText(warning).c_str());
    writeOutput(presetListText(list));
}

// An image mask's relative file is made absolute, so that the preset finds it from any document.
void anchorImageFiles(Json& value, const std::filesystem::path& folder) {
    if (value.is_object() && value.value("shader", Json()) == "image" && value.contains("file") &&
        value["file"].is_string()) {
        const std::filesystem::path file(value["file"].get<std::string>());
        if (file.is_relative())
            value["file"] = std::filesystem::absolute(folder / file).lexically_normal().string();
    }
    if (value.is_structured())
        for (Json& inner : value)
            anchorImageFiles(inner, folder);
}

// layer SCENE save-preset N NAME: the layer as the document saves it, every key explicit.
int runSavePreset(const Options& o) {
    if (o.layerNumbers.size() != 2)
        throw UsageError("layer save-preset: expected N NAME, a layer number and the preset's name; got " +
                         std::to_string(o.layerNumbers.size()) + " arguments");
    const std::size_t index = layerNumberWord(o.layerNumbers[0], o.layerAction, "N");
    const std::string& name = o.layerNumbers[1];
    checkPresetName(name);
    HostSession session(pluginFolder(o), o.verbose);
    Scene scene = openScene(o.scene, SceneUse::Edit);
    Json layers = sceneToJson(scene)["layers"];
    if (index >= layers.size())
        ValuePlace{o.scene, "layers"}.index(index).fail("no such layer: the document has layers 0 to " +
                                                        std::to_string(layers.size() - 1));
    Json layer = std::move(layers[index]);
    anchorImageFiles(layer, scene.folder);
    const std::string description = o.presetDescription.empty()
                                        ? "layer " + std::to_string(index) + " of " + o.scene
                                        : o.presetDescription;
    const std::filesystem::path file = saveUserPreset(name, description, layer, o.force);
    std::fprintf(stderr, "wrote %s\n", printableText(file.string()).c_str());
    return 0;
}

int runLayer(const Options& o) {
    if (o.listPresets) {
        if (!o.scene.empty() || !o.layerAction.empty() || !o.preset.empty())
            throw UsageError("layer --presets: lists the presets and takes nothing else");
        printPresetList();
        return 0;
    }
    if (o.scene.empty() || o.layerAction.empty())
        throw UsageError(
            "layer: expected SCENE and an action (move, duplicate, remove, insert, save-preset), "
            "or --presets");
    if (o.layerAction != "save-preset" && (o.force || !o.presetDescription.empty()))
        throw UsageError(std::string(o.force ? "--force" : "--description") + ": only with save-preset");
    if (!o.preset.empty() && o.layerAction != "insert")
        throw UsageError("--preset: only with insert N");
    if (o.layerAction == "save-preset")
        return runSavePreset(o);
    // The words are checked before anything is read: a wrong count is the caller's mistake.
    LayerChange change = layerChangeFromWords(o.layerAction, o.layerNumbers);
    std::optional<LayerPreset> preset;
    if (!o.preset.empty())
        preset = findLayerPreset(o.preset);
    checkWritableTarget(o.scene);
    HostSession session(pluginFolder(o), o.verbose);
    const DocumentLock lock(o.scene, lockWait(o));
    Scene scene = openScene(o.scene, SceneUse::Edit);
    if (preset)
        change.layer = checkedPresetLayer(*preset, scene.folder);
    saveScene(changeLayers(scene, o.scene, change), o.scene);
    return 0;
}

int runEdit(const Options& o) {
    editor::EditorOptions options;
    options.scene = o.scene;
    options.port = o.port;
    options.openBrowser = !o.noBrowser;
    options.pluginFolder = pluginFolder(o);
    options.verbose = o.verbose;
    options.lockWait = lockWait(o);
    return editor::runEditor(options);
}

int runInit(const Options& o) {
    if (o.listExamples) {
        if (!o.scene.empty() || !o.example.empty() || o.sphere || o.force)
            throw UsageError("init --examples: lists the example skies and takes nothing else");
        writeOutput(exampleListText());
        return 0;
    }
    if (o.scene.empty())
        throw UsageError("init: expected SCENE, the document to create (or --examples)");
    if (!o.example.empty() && o.sphere)
        throw UsageError("init --example: the example sets Sky Sphere itself; --sphere is not taken with it");
    const Json example = o.example.empty() ? Json() : exampleSky(o.example);
    const ExistingTarget existing = o.force ? ExistingTarget::Replace : ExistingTarget::Refuse;
    // Anything at the name counts, a link leading nowhere included: a new document is made only where
    // nothing is, never through a link someone left there.
    std::error_code ec;
    if (existing == ExistingTarget::Refuse &&
        std::filesystem::symlink_status(o.scene, ec).type() != std::filesystem::file_type::not_found)
        throw InputError(o.scene + ": already exists (use --force to replace it)");
    checkWritableTarget(o.scene, existing);
    HostSession session(pluginFolder(o), o.verbose);
    std::optional<DocumentLock> lock;
    if (o.force && std::filesystem::exists(o.scene, ec))
        lock.emplace(o.scene, lockWait(o));
    // An example is loaded as any document is, so that it is written with every key, as init writes.
    const auto newScene = [&] {
        if (!o.example.empty())
            return loadSceneJson(example, "example '" + o.example + "'", documentFolder(o.scene));
        Scene made;
        startNewDocument(made, o.sphere);
        return made;
    };
    const Scene scene = newScene();
    // Without --force the file is created only where none is, at the moment it appears: a file made by
    // someone else since the check above is refused, not replaced.
    writeTextAtomically(o.scene, formatJson(sceneToJson(scene)), existing);
    return 0;
}

// A number with a value: "nan" would pass every range check, and is refused by name.
CLI::Validator finiteNumber() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            if (!text.empty() && end == text.c_str() + text.size() && !std::isfinite(value))
                return "'" + text + "' is not a finite number";
            return "";
        },
        "", "");
}

void addCommonOptions(CLI::App& command, Options& o) {
    command
        .add_option("--mask-memory", o.maskMemory,
                    "Memory an image mask may take once decoded, in MB; a larger one is refused before it is "
                    "read")
        ->capture_default_str()
        ->check(finiteNumber())
        ->check(CLI::Range(1.0, MAX_MASK_MEMORY));
    command
        .add_option(
            "--lock-wait", o.lockWait,
            "Seconds set, press, layer and init --force wait while another program edits the document")
        ->capture_default_str()
        ->check(finiteNumber())
        ->check(CLI::Range(0.0, MAX_LOCK_WAIT));
}

void addPluginsOption(CLI::App& command, Options& o) {
    command.add_option("--plugins", o.plugins,
                       "Folder of plug-in modules (default: plugins/ beside this program, or "
                       "../lib/nightdust/plugins/ from it when installed)");
    command.add_flag("-v,--verbose", o.verbose, "Show the plug-in's console lines on stderr");
}

// Whole numbers on the command line are decimal, whatever they start with: CLI11 alone reads 010 as
// octal 8 and 0x10 as 16.
// A whole number in decimal, at most `largest`: "010" is ten, "0x10" and "1e3" are refused, and one too
// large is refused by name rather than left to a conversion error.
CLI::Validator decimalInteger(unsigned long long largest = 2147483647ULL) {
    return CLI::Validator(
        [largest](std::string& text) -> std::string {
            const std::size_t sign = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
            if (text.size() == sign || text.find_first_not_of("0123456789", sign) != std::string::npos)
                return "'" + text + "' is not a whole decimal number";
            const std::size_t first = text.find_first_not_of('0', sign);
            std::string normal(text, 0, sign);
            normal.append(first == std::string::npos ? std::string("0") : text.substr(first));
            unsigned long long magnitude = 0;
            const std::from_chars_result read =
                std::from_chars(normal.data() + sign, normal.data() + normal.size(), magnitude);
            if (read.ec == std::errc::result_out_of_range || magnitude > largest)
                return "'" + normal + "' is too large (at most " + std::to_string(largest) + ")";
            text = std::move(normal);
            return "";
        },
        "", "DECIMAL");
}

// A seed: any whole decimal number a uint64_t holds. CLI11 alone would take -1 and wrap it round to
// 18446744073709551615.
CLI::Validator seedNumber() {
    return CLI::Validator(
        [decimal = decimalInteger(~0ULL)](std::string& text) mutable -> std::string {
            const std::string given = text;
            const bool signedText = !text.empty() && (text[0] == '-' || text[0] == '+');
            const bool refused = !decimal(text).empty() ||
                                 (text[0] == '-' && text.find_first_not_of('0', 1) != std::string::npos);
            if (refused)
                return "'" + given + "' is not a whole decimal number from 0 to 18446744073709551615";
            if (signedText)
                text.erase(0, 1); // -0 is 0
            return "";
        },
        "", "N");
}

// The module reads NIGHTDUST_SIMD at every render start to choose how it works out stars (each way
// gives the same bits); a name it does not know would silently mean "the fastest", so it is refused.
void checkVectorPathVariable() {
    const char* value = std::getenv("NIGHTDUST_SIMD");
    if (!value || *value == '\0')
        return;
    for (const char* name : {"auto", "scalar", "avx2", "avx512"})
        if (std::strcmp(value, name) == 0)
            return;
    throw UsageError(std::string("NIGHTDUST_SIMD '") + value + "': expected auto, scalar, avx2 or avx512");
}

int runCommandLine(int argc, char** argv) {
    Options o;
    CLI::App app(
        "nightdust: renders procedural night skies with the Nightdust shader plug-in.\n"
        "A scene is a JSON document holding one Nightdust shader: its star layers, masks, background\n"
        "gradient and grading. Run 'nightdust COMMAND --help' for the details of a command.",
        "nightdust");
    app.require_subcommand(1);
    app.fallthrough();
    app.add_flag_callback(
        "--version",
        [] {
            writeOutput("nightdust " NIGHTDUST_VERSION "\n");
            throw CLI::Success();
        },
        "Show the program's version and exit");
    addPluginsOption(app, o);
    addCommonOptions(app, o);

    CLI::App* render = app.add_subcommand(
        "render",
        "Render a scene to an image (PNG, EXR, PFM or HDR by the extension): the texture, or cube faces");
    render->add_option("scene", o.scene, "Scene document (default: a new Nightdust shader)");
    addExportOptions(*render, o.exportOptions,
                     [validator = decimalInteger()](std::string& text) mutable { return validator(text); });
    render
        ->add_option("--samples", o.samples,
                     "Samples per pixel on a square grid inside the pixel (1, 4, 9, 16, ...); more samples "
                     "keep the smallest stars steady")
        ->capture_default_str()
        ->transform(decimalInteger());
    render->add_option("--threads", o.threads, "Render threads (default: every core)")
        ->transform(decimalInteger());
    render->add_flag("-q,--quiet", o.quiet, "No progress bar and no 'wrote ...' line");
    render
        ->add_option("--seed", o.seed,
                     "A new sky from one number: every layer, sunspot and noise seed drawn anew from N (the "
                     "document is not changed; set --reseed N keeps them)")
        ->type_name("N")
        ->transform(seedNumber());

    render->add_option("--batch", o.batch.batchFile, "Render an item of this batch file (with --item)")
        ->type_name("FILE");
    render->add_option("--item", o.batchItem, "--batch: the item to render, 0 for the first")
        ->type_name("N")
        ->transform(decimalInteger());

    CLI::App* batch = app.add_subcommand(
        "batch",
        "Render a batch: one document's variations and row bands of huge images, locally or on Slurm");
    batch
        ->add_option("file", o.batch.batchFile, "Batch file (JSON: document, output, seeds, set, bands, ...)")
        ->required();
    batch->add_flag("--list", o.batch.list,
                    "List the items and their state (done, missing, stale, broken, failed)");
    batch->add_option("--item", o.batchItem, "Render only this item, unless it is done")
        ->type_name("N")
        ->transform(decimalInteger());
    batch->add_flag("--join", o.batch.join,
                    "Join the bands of each image into its file, and name every item not done");
    batch->add_flag(
        "--slurm", o.batch.slurm,
        "Write FILE's Slurm script (beside it, .slurm.sh): sh it to submit the job array and the join");
    batch->add_option("--cpus-per-task", o.batch.cpusPerTask, "--slurm: the CPUs each task asks for")
        ->capture_default_str()
        ->transform(decimalInteger())
        ->check(CLI::Range(1, 4096));
    batch->add_option("--threads", o.threads, "Render threads (default: every core)")
        ->transform(decimalInteger());
    batch->add_flag("--force", o.batch.force, "Render every item again, done or not");
    batch->add_flag("-q,--quiet", o.quiet, "No line per item");

    CLI::App* sample =
        app.add_subcommand("sample", "Print the colour of one point of the texture as 'r g b'");
    sample
        ->add_option("coordinates", o.sampleArgs,
                     "A document (optional), then the texture coordinates U V and, if you like, W; v = 0 at "
                     "the top; negative numbers as they are (-0.5), or after --")
        ->expected(0,
                   CLI::detail::expected_max_vector_size) // counted by the command, which says what is wrong
        ->type_name("[SCENE] U V [W]");
    sample
        ->add_option("--direction", o.direction,
                     "A direction of the sky frame (OpenEXR's lat-long: +Y up, +Z at u = 0.5, -Z at u = 0) "
                     "instead of U V")
        ->expected(3)
        ->type_name("X Y Z");
    sample->add_option("--width", o.width, "Render width the film aspect follows")
        ->capture_default_str()
        ->transform(decimalInteger());
    sample->add_option("--height", o.height, "Render height the film aspect follows")
        ->capture_default_str()
        ->transform(decimalInteger());

    CLI::App* describe =
        app.add_subcommand("describe", "Show the shader's attribute panel with its current values");
    describe->add_option("scene", o.scene, "Scene document (default: a new Nightdust shader)");
    describe->add_flag("--json", o.json,
                       "Every panel entry as JSON (id, data type, parent, label, state, value)");
    describe->add_flag("--all", o.all, "Show hidden entries too");

    CLI::App* press = app.add_subcommand("press", "Press a button of the panel and save the document");
    press->add_option("scene", o.scene, "Scene document")->required();
    press->add_option("button", o.button, "about, add-layer or remove-layer")
        ->required()
        ->check(CLI::IsMember({"about", "add-layer", "remove-layer"}));

    CLI::App* set = app.add_subcommand("set", "Change parameters and save the document");
    set->add_option("scene", o.scene, "Scene document")->required();
    set->add_option("assignments", o.assignments,
                    "KEY=VALUE: grade_gamma=1.2, layers.1.density=2.5, layers.0.mode=single_star, "
                    "layers.0.color=[1,0.8,0.6], layers.0.mask.scale=3 (keys reach into masks)");
    set->add_option("--reseed", o.seed,
                    "A new sky from one number: every layer, sunspot and noise seed drawn anew from N "
                    "(the same N, the same sky), before the assignments")
        ->type_name("N")
        ->transform(seedNumber());

    CLI::App* layer = app.add_subcommand(
        "layer", "Move, duplicate, remove or insert a star layer (also from a preset) and save the document");
    layer->add_option("scene", o.scene, "Scene document");
    layer
        ->add_option("action", o.layerAction,
                     "move FROM TO (the layer at FROM ends at TO, the others keep their order), duplicate N "
                     "(a copy right after it), remove N, insert N (a new layer, as add-layer makes one, at "
                     "N; N may be the layer count), or save-preset N NAME (layer N as your preset NAME)")
        ->check(CLI::IsMember({"move", "duplicate", "remove", "insert", "save-preset"}));
    layer->add_option("numbers", o.layerNumbers, "Layer numbers, 0 for the first layer")
        ->expected(0,
                   CLI::detail::expected_max_vector_size) // counted by the command, which says what is wrong
        ->type_name("FROM TO | N | N NAME");
    layer->add_flag("--presets", o.listPresets, "List the layer presets, built-in and yours, and exit");
    layer->add_option("--preset", o.preset, "insert N: the new layer takes the values of this preset")
        ->type_name("NAME");
    layer->add_option("--description", o.presetDescription, "save-preset: the preset's one-line description");
    layer->add_flag("--force", o.force, "save-preset: replace your preset of that name");

    CLI::App* init =
        app.add_subcommand("init", "Write the document of a new Nightdust shader, or of an example sky");
    init->add_option("scene", o.scene, "Scene document to create");
    init->add_flag("--force", o.force, "Replace an existing file");
    init->add_flag(
        "--sphere", o.sphere,
        "Sky Sphere on: the texture is the whole sky sphere, for skyboxes, cube faces and engines");
    init->add_option("--example", o.example, "Write this example sky of the gallery (see --examples)")
        ->type_name("NAME");
    init->add_flag("--examples", o.listExamples, "List the example skies and exit");

    CLI::App* edit = app.add_subcommand(
        "edit", "Edit a scene in the browser: the attribute panel with a live preview, served on 127.0.0.1");
    edit->add_option("scene", o.scene, "Scene document (created on the first save when it does not exist)")
        ->required();
    edit->add_option("--port", o.port, "Port to listen on (0: a free one)")
        ->capture_default_str()
        ->transform(decimalInteger())
        ->check(CLI::Range(0, 65535));
    edit->add_flag("--no-browser", o.noBrowser, "Only print the page's URL; do not open a browser");

    // `sample -- -0.5 0.5`: CLI11 hands what follows "--" inside a subcommand back to the top, where
    // nothing takes it. Negative numbers reach the coordinates as they are, so sample's "--" is dropped.
    std::vector<std::string> args(argv + 1, argv + argc);
    const auto command =
        std::find_if(args.begin(), args.end(), [](const std::string& arg) { return arg.rfind('-', 0) != 0; });
    if (command != args.end() && *command == "sample") {
        const auto sampleCommand = command;
        const auto mark = std::find(sampleCommand, args.end(), "--");
        if (mark != args.end())
            args.erase(mark);
    }
    std::reverse(args.begin(), args.end()); // CLI11 takes the arguments last first
    try {
        app.parse(args);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }

    host::setImageMemoryLimit(
        static_cast<unsigned long long>(within(o.maskMemory, 1.0, MAX_MASK_MEMORY) * 1048576.0));
    // Messages quote documents and file names: what they hold is shown, never obeyed by the terminal.
    try {
        checkVectorPathVariable();
        if (render->parsed())
            return runRender(o);
        if (batch->parsed())
            return runBatch(o, false);
        if (sample->parsed())
            return runSample(o);
        if (describe->parsed())
            return runDescribe(o);
        if (press->parsed())
            return runPress(o);
        if (set->parsed())
            return runSet(o);
        if (layer->parsed())
            return runLayer(o);
        if (init->parsed())
            return runInit(o);
        if (edit->parsed())
            return runEdit(o);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "%s\nRun with --help for more information.\n", printableText(e.what()).c_str());
        return 2;
    } catch (const InputError& e) {
        std::fprintf(stderr, "%s\n", printableText(e.what()).c_str());
        return 1;
    } catch (const std::bad_alloc&) {
        const std::string subject = o.scene.empty() ? std::string() : printableText(o.scene) + ": ";
        std::fprintf(stderr, "%sout of memory; nothing was written\n", subject.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", printableText(e.what()).c_str());
        return 1;
    }
    return 2;
}

} // namespace

int runCli(int argc, char** argv) {
    // A result that did not reach stdout, or a message that did not reach stderr, fails the command.
    return finishStandardStreams(runCommandLine(argc, argv));
}

} // namespace nightdust::app
