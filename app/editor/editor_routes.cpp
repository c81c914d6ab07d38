/*
 * Answers the editor's HTTP requests, from page files to edits, previews and renders to disk. A
 * constant table near the end ties each method and path pattern to a handler, the keys it takes
 * and how its input errors are classed; the server walks that table and calls the handler with a
 * RouteContext. Handlers check the query or body first, then call the shared document, preview,
 * log or render job, and write the answer last. They refuse by throwing, so a refused edit never
 * reaches the call that tells the preview the document changed. Texts that come from warnings,
 * logs and errors pass through printableText before they go into JSON.
 */
#include "app/editor/editor_routes.h"

#include "app/document/layer_order.h"
#include "app/document/layer_presets.h"
#include "app/document/mask_schema.h"
#include "app/editor/folder_paths.h"
#include "app/editor/json_answers.h"
#include "app/editor/message_box_text.h"
#include "app/editor/request_parsing.h"
#include "app/editor/web_files.h"
#include "app/export/export_options.h"
#include "app/export/export_presets.h"
#include "app/render/band_renderer.h"
#include "app/render/render_limits.h"
#include "app/system/app_errors.h"
#include "app/system/atomic_file.h"
#include "app/system/message_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace nightdust::app::editor {

namespace {

// The refusal texts in imageRequestFrom spell out 4096 and 64, so a change of either preview limit
// has to be made there as well.
constexpr int MAX_PREVIEW_SIDE = 4096;
constexpr int MAX_PREVIEW_SAMPLES = 64;
// The square check comes on top of this range: 1024 itself passes, being 32 by 32. The refusal in
// postRender names the number in its text.
constexpr int MAX_RENDER_SAMPLES = 1024;

// The search goes on behind the inserted text, so a replacement that itself contains `from` is not
// replaced again. `from` must not be empty: an empty string is found at every position and the
// loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

Json stateJson(const EditorDocument& document) {
    // One call fetches all the flags and the version, so that the answer describes a single moment
    // even while another thread edits.
    const EditorDocument::State state = document.state();
    return {{"scene", document.file().string()},
            {"exists", state.exists},
            {"dirty", state.dirty},
            {"changed_on_disk", state.changedOnDisk},
            {"can_undo", state.canUndo},
            {"can_redo", state.canRedo},
            {"version", state.version}};
}

// ---- The page ----------------------------------------------------------------------------------------

// HTML files get the session's token, so that they can load their scripts and styles.
void serveFile(const RouteContext& context, const std::string& name, http::HttpResponse& res) {
    // The name is only compared with the entries of webFiles(); it is never turned into a path on
    // disk here, so a name outside that list ends in the 404 below.
    for (const WebFile& file : webFiles()) {
        if (file.name != name)
            continue;
        const std::string type(contentTypeFor(name));
        std::string content(file.content);
        // The token goes into this answer's own copy of the content. The listed file keeps its
        // placeholder, and files of other types are sent as they are.
        if (name.ends_with(".html"))
            content = replaceAll(std::move(content), "{{token}}", context.token);
        res.setContent(content, type);
        return;
    }
    throw RequestRefused(404, "not found: /" + name);
}

void getIndex(RouteContext& context, const http::HttpRequest&, http::HttpResponse& res) {
    serveFile(context, "index.html", res);
}

void getPageFile(RouteContext& context, const http::HttpRequest& req, http::HttpResponse& res) {
    // matches[0] is the whole path and matches[1] the pattern's first group: "/app.js" gives
    // "app.js". The route's pattern allows no further slash and no leading dot, so names such as
    // "a/b.js" do not get here.
    serveFile(context, req.matches[1], res);
}

// ---- The document ------------------------------------------------------------------------------------

// With mask=PATH the panel of the nested Nightdust mask there, its key paths led by PATH.
void getPanel(RouteContext& context, const http::HttpRequest& req, http::HttpResponse& res) {
    if (req.hasParam("mask")) {
        sendJson(res, 200, context.document.nestedPanel(req.param("mask")));
        return;
    }
    sendJson(res, 200, context.document.panel());
}

void getMaskSchema(RouteContext&, const http::HttpRequest&, http::HttpResponse& res) {
    sendJson(res, 200, maskSchemaJson());
}

void getState(RouteContext& context, const http::HttpRequest&, http::HttpResponse& res) {
    sendJson(res, 200, stateJson(context.document));
}

void postSet(RouteContext& context, const http::HttpRequest&, http::HttpResponse& res) {
    const Json& body = context.body;
    // `key` must be a string, but `value` need only be present: its type is left to the document,
    // which knows what the key takes. The presence tests come first so that body["key"] is read
    // only when it exists.
    if (!body.contains("key") || !body["key"].is_string() || !body.contains("value"))
        throw RequestRefused(400, "expected {\"key\": \"layers.0.density\", \"value\": ...}");
    const std::string key = body["key"].get<std::string>();
    // No key holds a control character; refused here, where the whole key can still be shown (a NUL
    // would cut the message short further on).
    for (const char c : key)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            throw RequestRefused(400, "key \"" + printableText(key) + "\": no key holds a control character");
    // Without `final` an edit counts as complete and gets its own undo step. A drag sending 0.2
    // and 0.3 with false and then 0.4 with true leaves one step. It is fetched as JSON so that a
    // value of the wrong type gets the message below.
    const Json final = body.value("final", Json(true));
    if (!final.is_boolean())
        throw RequestRefused(400,
                             "final: true or false (false while a gesture such as a slider's drag goes on)");
    const std::vector<std::string> warnings = context.document.set(key, body["value"], final.get<bool>());
    // Reached only when set() accepted the value; a refused edit throws before this and the
    // preview keeps what it has.
    context.preview.documentChanged();
    Json shown = Json::array();
    for (const std::string& warning : warnings)
        shown.push_back(printableText(warning));
    sendJson(res, 200, {{"ok", true}, {"warnings", shown}, {"version", context.document.version()}});
}

void postPress(RouteContext& context, const http::HttpRequest&, http::HttpResponse& res) {
    const Json& body = context.body;
    if (!body.contains("button") || !body["button"].is_string())
        throw RequestRefused(400, "expected {\"button\": \"about\" | \"add-layer\" | \"remove-layer\"}");
    const std::string button = body["button"].get<std::string>();
    // The result is dropped on purpose: text left over from before this press must not be reported
    // as this press's message.
    takeMessageBoxText();
    context.document.press(button);
    const std::string message = takeMessageBoxText();
    // Of the buttons named in the message above, only "about" leaves the document alone, so it
    // alone does not make the preview start afresh.
    if (button != "about")
        context.preview.documentChanged();
    sendJson(res, 200, {{"ok", true}, {"message", message}, {"version", context.document.version()}});
}

// {"action": "move", "from": F, "to": T}, or {"action": A, "index": N} for the others; an insert may
// name a layer preset.
void postLayer(RouteContext& context, const http::HttpRequest&, http::HttpResponse& res) {
    const Json& body = context.body;
    const Json action = body.value("action", Json());
    // A missing action, one that is not a string and an unknown name all end as nullopt, so that
    // one message covers the three.
    const std::optional<LayerAction> named =
        action.is_string() ? layerActionNamed(action.get<std::string>()) : std::nullopt;
    if (!named)
        throw RequestRefused(400, "action: \"move\", \"duplicate\", \"remove\" or \"insert\"");
    const bool move = *named == LayerAction::Move;
    // Refuses fields that belong to the other form of request instead of ignoring them. For a
    // move, "index" gives true == true and is refused, while "from" gives false == true and
    // passes. For a remove, "from" gives false == false and is refused.
    for (const char* name : {"from", "to", "index"})
        if (body.contains(name) && (std::string_view(name) == "index") == move)
            throw RequestRefused(400, std::string(name) + ": " + action.get<std::string>() + " takes " +
                                          (move ? "from and to" : "index"));
    // A missing field is handed on as null and so meets the same check as a wrong one. The lower
    // bound of 0 keeps the cast to an unsigned type from wrapping. Whether such a layer exists is
    // not checked here but left to changeLayer.
    const auto layerNumber = [&body](const char* name) {
        const std::optional<int> number = wholeNumber(body.value(name, Json()), 0, 2147483647);
        if (!number)
            throw RequestRefused(400, std::string(name) + ": a layer number, 0 for the first layer");
        return static_cast<std::size_t>(*number);
    };
    LayerChange change;
    change.action = *named;
    // A move carries its source in `index` and its target in `to`; the other actions leave `to` at
    // its default.
    change.index = layerNumber(move ? "from" : "index");
    if (move)
        change.to = layerNumber("to");
    if (body.contains("preset")) {
        // The preset is looked up and checked against the document's folder before changeLayer
        // runs, so a bad preset is refused while the document is still untouched. An insert
        // without a preset leaves change.layer as it was constructed.
        if (*named != LayerAction::Insert)
            throw RequestRefused(400, "preset: only an insert takes a preset");
        if (!body["preset"].is_string())
            throw RequestRefused(400, "preset: a layer preset's name (GET /api/presets/layers lists them)");
        change.layer =
            checkedPresetLayer(findLayerPreset(body["preset"].get<std::string>()), context.document.folder());
    }
    context.document.changeLayer(change);
    context.preview.documentChanged();
    sendJson(res, 200, {{"ok", true}, {"version", context.document.version()}});
}

void postUndo(RouteContext& context, const http::HttpRequest&, http::HttpResponse& res) {
    // With nothing to undo this throws NoHistoryStep, and the preview is not told of a change that
    // did not happen. postRedo works the same way.
    context.document.undo();
    context.preview.documentChanged();
    sendJson(res, 200, {{"ok", true}, {"version", context.document.version()}});
}

void postRedo(RouteContext& context, const http::HttpRequest&, http::HttpResponse& res) {
    context.document.redo();
    context.preview.documentChanged();
    sendJson(res, 200, {{"ok", true}, {"version", context.document.version()}});
}

void postSave(RouteContext& context, const http::HttpRequest&, http::HttpResponse& res) {
    const Json& body = context.body;
    // Leaving `force` out means false, so overwriting a file that was changed elsewhere has to be
    // asked for.
    const bool force = body.value("force", false) == true;
    // The preview is not notified, since saving writes the document out without changing what it
    // shows.
    context.document.save(force);
    sendJson(res, 200, {{"ok", true}});
}

void postReload(RouteContext& context, const http::HttpRequest&, http::HttpResponse& res) {
    context.document.reload();
    // A reload may replace the whole document, unsaved edits included, so images of the former one
    // no longer apply.
    context.preview.documentChanged();
    sendJson(res, 200, {{"ok", true}, {"version", context.document.version()}});
}

// ---- The preview and the log -------------------------------------------------------------------------

// A query parameter, or `fallback` when the query leaves it out.
std::string paramOr(const http::HttpRequest& req, const char* name, const char* fallback) {
    // Only absence brings in the fallback. Text that is present goes to the caller's check as it
    // stands, and fallbacks pass through that same check.
    return req.hasParam(name) ? req.param(name) : std::string(fallback);
}

// The size and samples of a preview or a view, checked as both take them.
struct ImageRequest {
    int width = 0;
    int height = 0;
    int samples = 1;
};

// Only the height's default differs between the callers: getPreview passes 256, which makes 512 by
// 256, and getView passes 512 for a square image.
ImageRequest imageRequestFrom(const http::HttpRequest& req, const char* defaultHeight) {
    const std::optional<int> width = wholeNumber(paramOr(req, "width", "512"), 1, MAX_PREVIEW_SIDE);
    const std::optional<int> height = wholeNumber(paramOr(req, "height", defaultHeight), 1, MAX_PREVIEW_SIDE);
    const std::optional<int> samples = wholeNumber(paramOr(req, "samples", "1"), 1, MAX_PREVIEW_SAMPLES);
    if (!width || !height)
        throw RequestRefused(400, "width and height must be whole numbers from 1 to 4096");
    // strataPerSide gives 0 for a count that is not a square: 9 passes as 3 by 3, while 8 is
    // refused although it lies within the range.
    if (!samples || strataPerSide(*samples) == 0)
        throw RequestRefused(400, "samples must be a square number from 1 to 64 (1, 4, 9, 16, ...)");
    return {*width, *height, *samples};
}

// The image as the page takes it, with how long it took and which version of the document it shows.
void sendImage(const std::optional<PreviewRenderer::Image>& image, http::HttpResponse& res) {
    // No image means that the render was cancelled, as happens when a newer request takes its
    // place. 409 lets the page tell this from a failure.
    if (!image)
        throw RequestRefused(409, "cancelled");
    char milliseconds[32];
    std::snprintf(milliseconds, sizeof milliseconds, "%.1f", image->milliseconds);
    res.setHeader("X-Render-Milliseconds", milliseconds);
    // The version comes from the image, not from the document as it is now, so the page can
    // recognise a picture that an edit made meanwhile has outdated.
    res.setHeader("X-Document-Version", std::to_string(image->version));
    res.setContent(image->png, "image/png");
}

void getPreview(RouteContext& context, const http::HttpRequest& req, http::HttpResponse& res) {
    const ImageRequest size = imageRequestFrom(req, "256");
    const std::string first = paramOr(req, "first", "0");
    if (first != "0" && first != "1")
        throw RequestRefused(400, "first must be 0 or 1");
    // Only first=1 asks for FirstStep; a query without the key gets Refinement.
    const PreviewRenderer::Kind kind =
        first == "1" ? PreviewRenderer::Kind::FirstStep : PreviewRenderer::Kind::Refinement;
    sendImage(context.preview.render(size.width, size.height, size.samples, kind), res);
}

// A number of degrees as the query gives it; nothing when it is not one.
std::optional<double> degrees(const std::string& text) {
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // All of the text must be consumed: "90deg" stops at the d and is refused. An overflowing
    // number such as 1e999 is caught by `ec`, while "inf" and "nan" do parse and need the isfinite
    // test.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// What a camera at the centre of the sky sphere sees, as `render --projection camera` writes it. A
// document with Sky Sphere off is seen as cube faces see it: the flat texture lying on the sphere.
void getView(RouteContext& context, const http::HttpRequest& req, http::HttpResponse& res) {
    const ImageRequest size = imageRequestFrom(req, "512");
    ProjectionSettings projection;
    projection.projection = Projection::Camera;
    projection.width = size.width;
    projection.height = size.height;
    const std::optional<double> yaw = degrees(paramOr(req, "yaw", "0"));
    const std::optional<double> pitch = degrees(paramOr(req, "pitch", "0"));
    const std::optional<double> fieldOfView = degrees(paramOr(req, "fov", "90"));
    if (!yaw || !pitch || !fieldOfView)
        throw RequestRefused(400, "yaw, pitch and fov must be numbers of degrees");
    projection.camera = CameraSettings{*yaw, *pitch, *fieldOfView};
    // The names stand in the order of the three values given to CameraSettings, so that a message
    // from checkCamera names the query parameter at fault. Keep both orders alike.
    static const char* const NAMES[3] = {"yaw", "pitch", "fov"};
    checkCamera(projection.camera, NAMES); // a UsageError: 400, as the route's input fault
    // A view is always requested as Refinement, and VIEW_KEYS has no "first" to ask otherwise. The
    // separate channel tells the renderer that this is not the flat preview.
    sendImage(context.preview.render(projection, size.samples, PreviewRenderer::Kind::Refinement,
                                     PreviewRenderer::Channel::View),
              res);
}

void getLog(RouteContext& context, const http::HttpRequest& req, http::HttpResponse& res) {
    std::size_t since = 0;
    if (req.hasParam("since")) {
        const std::string text = req.param("since");
        // Parsing into an unsigned type refuses "-1" and numbers too large for it; trailing
        // characters are refused by the pointer test. Without `since` the log is read from 0.
        auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), since);
        if (text.empty() || ec != std::errc() || ptr != text.data() + text.size())
            throw RequestRefused(400, "since must be a line number (0 or more)");
    }
    const ConsoleLog::Lines lines = context.log.since(since);
    Json shown = Json::array();
    for (const std::string& line : lines.lines)
        shown.push_back(printableText(line));
    // `next` comes from the same call as the lines, so a client that sends it back as `since`
    // continues where this answer ended.
    sendJson(res, 200, {{"lines", shown}, {"next", lines.next}});
}

// ---- Files and renders below the document's folder ---------------------------------------------------

void getFiles(RouteContext& context, const http::HttpRequest&, http::HttpResponse& res) {
    sendJson(res, 200, {{"files", imageFilesBelow(context.document.folder())}});
}

// Cross leaves the switch and shares the final return, which gives the function a result on every
// path. A layout added without a case of its own would therefore be reported as "cross".
const char* layoutName(CubeLayout layout) {
    switch (layout) {
    case CubeLayout::Faces:
        return "faces";
    case CubeLayout::Strip:
        return "strip";
    case CubeLayout::Cross:
        break;
    }
    return "cross";
}

void getPresets(RouteContext&, const http::HttpRequest&, http::HttpResponse& res) {
    Json presets = Json::array();
    for (const ExportPreset& preset : exportPresets()) {
        const bool cube = preset.projection == Projection::Cube;
        presets.push_back({{"name", preset.name},
                           {"projection", cube ? "cube" : "equirect"},
                           {"layout", cube ? Json(layoutName(preset.layout)) : Json(nullptr)},
                           {"extension", extensionOf(preset.kind)},
                           {"half", preset.half},
                           {"writes", preset.writes},
                           {"import", preset.import}});
    }
    sendJson(res, 200, presets);
}

// The layer presets `layer --presets` lists, with their layers.
void getLayerPresets(RouteContext&, const http::HttpRequest&, http::HttpResponse& res) {
    Json presets = Json::array();
    for (const LayerPreset& preset : layerPresets().presets)
        presets.push_back({{"name", preset.name},
                           {"description", printableText(preset.description)},
                           {"user", preset.user},
                           {"layer", preset.layer}});
    sendJson(res, 200, presets);
}

void postRender(RouteContext& context, const http::HttpRequest&, http::HttpResponse& res) {
    EditorDocument& document = context.document;
    const Json& body = context.body;
    const Json output = body.value("output", Json());
    // This test comes before the name is joined to the folder below, because joining an absolute
    // path would replace the folder altogether.
    if (!output.is_string() || !isBelowFolder(document.folder(), output.get<std::string>()))
        throw RequestRefused(400, "output: a file name below the document's folder, relative, without .. "
                                  "(out.png, renders/sky.exr)");
    const std::optional<int> samples = wholeNumber(body.value("samples", Json(4)), 1, MAX_RENDER_SAMPLES);
    if (!samples || strataPerSide(*samples) == 0)
        throw RequestRefused(400, "samples must be a square number (1, 4, 9, 16, ...) up to 1024");
    FileRenderJob::Request job;
    job.outputShown = output.get<std::string>();
    // The whole body goes along, since the size, format and layout keys are read there and not in
    // this handler.
    ExportRequest request = exportRequestFor(exportOptionsFrom(body, document.folder() / job.outputShown));
    const Sheet sheet(request.projection);
    // Widened before multiplying, as the product can exceed an int: 65536 by 65536 is 4294967296.
    // The sheet's size is the one that counts, since a layout may put several faces on it.
    if (static_cast<long long>(sheet.width()) * sheet.height() > MAX_PIXELS)
        throw UsageError("at most " + std::to_string(MAX_PIXELS) + " pixels in all");
    // Checked now to answer at once, and again as each file is opened, where it counts.
    request.confinedTo = document.folder();
    // One request may write several files, so each target is tested before the job starts. An
    // existing file is acceptable, as it is to be replaced.
    for (const std::filesystem::path& file : outputFiles(request.projection, request.output))
        checkWritableTarget(file, ExistingTarget::Replace, request.confinedTo);
    request.samples = *samples;
    // `request` is moved from here on, so everything that reads it or sets its fields has to stand
    // above this line.
    job.request = std::move(request);
    // The job gets the document as text and renders from that copy, so edits made while it runs do
    // not alter its output. Unsaved changes are included.
    const EditorDocument::Snapshot snapshot = document.snapshot();
    job.documentText = snapshot.text;
    job.shownName = document.file().string();
    job.folder = document.folder();
    // start() returns false while another render is under way. 202 means accepted, not finished:
    // progress and errors are fetched through GET /api/render.
    if (!context.fileRender.start(std::move(job)))
        throw RequestRefused(409, "a render is running already");
    sendJson(res, 202, {{"ok", true}});
}

void getRender(RouteContext& context, const http::HttpRequest&, http::HttpResponse& res) {
    // A single call supplies all the fields, so `running`, `done` and `error` belong together.
    // `error` is null unless the job reported one.
    const FileRenderJob::Status status = context.fileRender.status();
    sendJson(res, 200,
             {{"running", status.running},
              {"progress", status.progress},
              {"done", status.done},
              {"error", status.error ? Json(printableText(*status.error)) : Json(nullptr)},
              {"output", status.output}});
}

void postRenderCancel(RouteContext& context, const http::HttpRequest&, http::HttpResponse& res) {
    // The answer is the same whether or not a render was running; getRender tells how the job
    // ended.
    context.fileRender.cancel();
    sendJson(res, 200, {{"ok", true}});
}

// What each route takes, of the body or the query.
constexpr std::string_view PANEL_KEYS[] = {"mask"};
// A key that a handler reads must also stand in its list here, or the request is refused before
// the handler sees it.
constexpr std::string_view SET_KEYS[] = {"key", "value", "final"};
constexpr std::string_view PRESS_KEYS[] = {"button"};
// The keys of all actions together; which of them fit a given action is decided in postLayer.
constexpr std::string_view LAYER_KEYS[] = {"action", "from", "to", "index", "preset"};
constexpr std::string_view SAVE_KEYS[] = {"force"};
constexpr std::string_view PREVIEW_KEYS[] = {"width", "height", "samples", "first"};
constexpr std::string_view VIEW_KEYS[] = {"yaw", "pitch", "fov", "width", "height", "samples"};
constexpr std::string_view LOG_KEYS[] = {"since"};
// postRender itself reads only "output" and "samples"; the others are there for exportOptionsFrom.
constexpr std::string_view RENDER_KEYS[] = {"output",    "samples",     "width",      "height",
                                            "face_size", "bit_depth",   "projection", "layout",
                                            "preset",    "compression", "half",       "raw"};

// The page, then the API as docs/editor.md lists it.
constexpr std::array ROUTES{
    Route{Method::Get, "/", InputFault::Server, getIndex},
    Route{Method::Get, R"(/([A-Za-z0-9_][A-Za-z0-9_.\-]*))", InputFault::Server, getPageFile},
    Route{Method::Get, "/api/panel", InputFault::Server, getPanel, PANEL_KEYS},
    Route{Method::Get, "/api/mask-schema", InputFault::Server, getMaskSchema},
    Route{Method::Get, "/api/state", InputFault::Server, getState},
    Route{Method::Post, "/api/set", InputFault::Request, postSet, SET_KEYS},
    Route{Method::Post, "/api/press", InputFault::Request, postPress, PRESS_KEYS},
    Route{Method::Post, "/api/layer", InputFault::Request, postLayer, LAYER_KEYS},
    Route{Method::Post, "/api/undo", InputFault::Server, postUndo},
    Route{Method::Post, "/api/redo", InputFault::Server, postRedo},
    Route{Method::Post, "/api/save", InputFault::Server, postSave, SAVE_KEYS},
    Route{Method::Post, "/api/reload", InputFault::Request, postReload},
    Route{Method::Get, "/api/preview.png", InputFault::Request, getPreview, PREVIEW_KEYS},
    Route{Method::Get, "/api/view.png", InputFault::Request, getView, VIEW_KEYS},
    Route{Method::Get, "/api/log", InputFault::Server, getLog, LOG_KEYS},
    Route{Method::Get, "/api/files", InputFault::Server, getFiles},
    Route{Method::Get, "/api/presets", InputFault::Server, getPresets},
    Route{Method::Get, "/api/presets/layers", InputFault::Server, getLayerPresets},
    Route{Method::Post, "/api/render", InputFault::Request, postRender, RENDER_KEYS},
    Route{Method::Get, "/api/render", InputFault::Server, getRender},
    Route{Method::Post, "/api/render/cancel", InputFault::Server, postRenderCancel},
};

} // namespace

// The span points at a constant with static lifetime, so it stays valid, and each call gives the
// same order. EditorServer relies on that when it pairs routes with compiled patterns by index.
std::span<const Route> editorRoutes() {
    return ROUTES;
}

} // namespace nightdust::app::editor
