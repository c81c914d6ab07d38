#include "app/editor/editor_document.h"

#include "app/document/describe.h"
#include "app/document/json_format.h"
#include "app/document/panel_buttons.h"
#include "app/document/scene_document.h"
#include "app/editor/error_answer.h"
#include "app/editor/folder_paths.h"
#include "app/system/app_errors.h"
#include "app/system/atomic_file.h"
#include "app/system/file_lock.h"
#include "app/system/input_file.h"

#include <nightdust/parameters.h>

#include <set>
#include <system_error>

namespace nightdust::app::editor {

namespace fs = std::filesystem;

namespace {

// The panel's render settings, as `describe` puts them (the render engine disables Material Switch).
constexpr int PANEL_WIDTH = 2048;
constexpr int PANEL_HEIGHT = 1024;

// Every image mask's file text in a document, nested Nightdust masks included.
void collectImageFiles(const Json& value, std::set<std::string>& files, int depth = 0) {
    if (depth > 256)
        return;
    if (value.is_object()) {
        const auto shader = value.find("shader");
        const auto file = value.find("file");
        if (shader != value.end() && *shader == "image" && file != value.end() && file->is_string())
            files.insert(file->get<std::string>());
        for (const auto& [name, item] : value.items())
            collectImageFiles(item, files, depth + 1);
    } else if (value.is_array()) {
        for (const Json& item : value)
            collectImageFiles(item, files, depth + 1);
    }
}

// The value as set takes it on the command line: JSON as its text, a string as it is.
std::string valueText(const Json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

} // namespace

EditorDocument::EditorDocument(fs::path file, std::chrono::milliseconds lockWait)
    : file_(std::move(file)), shownName_(file_.string()), lockWait_(lockWait) {
    folder_ = documentFolder(file_);
    scene_ = std::make_unique<Scene>(loadFromDisk(lastOnDisk_));
    loadWarnings_ = std::move(scene_->warnings);
    scene_->warnings.clear();
    scene_->prepareRenderSettings(PANEL_WIDTH, PANEL_HEIGHT);
    baseline_ = sceneToJson(*scene_);
    present_ = baseline_;
}

EditorDocument::~EditorDocument() = default;

std::optional<std::string> EditorDocument::diskContent() const {
    std::error_code ec;
    if (fs::symlink_status(file_, ec).type() == fs::file_type::not_found)
        return std::nullopt;
    try {
        return readInputFile(file_, MAX_DOCUMENT_BYTES);
    } catch (const InputError& e) {
        // Not a document any more (a folder, too large, unreadable): it differs from any content.
        return std::string("\0", 1) + e.what();
    }
}

// The file's scene and the bytes it was read from: read, loaded, and read again, so that the bytes are
// those of the loaded document even when another program saves meanwhile.
Scene EditorDocument::loadFromDisk(std::optional<std::string>& content) const {
    for (int attempt = 0;; ++attempt) {
        const std::optional<std::string> before = diskContent();
        if (!before) {
            // A new document is a skybox: Sky Sphere on, the stretch following the image.
            Scene scene;
            startNewDocument(scene, true);
            scene.folder = folder_;
            content.reset();
            return scene;
        }
        Scene scene = loadScene(file_, MissingImages::Kept);
        if (diskContent() == before || attempt == 4) {
            content = before;
            return scene;
        }
    }
}

EditorDocument::State EditorDocument::state() const {
    const std::optional<std::string> onDisk = diskContent();
    const std::lock_guard lock(mutex_);
    State state;
    state.exists = onDisk.has_value();
    state.dirty = present_ != baseline_;
    state.changedOnDisk = onDisk != lastOnDisk_;
    state.canUndo = !undoSteps_.empty();
    state.canRedo = !redoSteps_.empty();
    state.version = version_;
    return state;
}

std::uint64_t EditorDocument::version() const {
    const std::lock_guard lock(mutex_);
    return version_;
}

Json EditorDocument::panel() {
    const std::lock_guard lock(mutex_);
    scene_->prepareRenderSettings(PANEL_WIDTH, PANEL_HEIGHT);
    try {
        return describeJson(*scene_);
    } catch (const InputError& e) {
        throw InputError(shownName_ + ": " + e.what());
    }
}

Json EditorDocument::nestedPanel(const std::string& maskPath) {
    const std::lock_guard lock(mutex_);
    // The mask as the document holds it, every key written: loaded on its own, it describes as the
    // instance it makes inside the document.
    const Json* at = &present_;
    std::size_t from = 0;
    while (true) {
        const std::size_t dot = maskPath.find('.', from);
        const std::string part = maskPath.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
        const Json* next = nullptr;
        if (at->is_object() && at->contains(part)) {
            next = &(*at)[part];
        } else if (at->is_array() && !part.empty() && part.size() < 10 &&
                   part.find_first_not_of("0123456789") == std::string::npos &&
                   std::stoul(part) < at->size()) {
            next = &(*at)[std::stoul(part)];
        }
        if (!next)
            throw RequestRefused(400, "mask: \"" + maskPath + "\" leads to no mask of the document");
        at = next;
        if (dot == std::string::npos)
            break;
        from = dot + 1;
    }
    if (!at->is_object() || at->value("shader", Json()) != Json(std::string(SHADER_NAME)))
        throw RequestRefused(400, "mask: \"" + maskPath + "\" is not a nested Nightdust mask "
                                  "(layers.N.mask, of shader nightdust)");
    Json nested = *at;
    nested.erase("shader");
    Scene scene = loadSceneJson(nested, shownName_ + ": " + maskPath, folder_, MissingImages::Kept);
    scene.engine = scene_->engine;
    scene.filmAspect = scene_->filmAspect;
    scene.prepareRenderSettings(PANEL_WIDTH, PANEL_HEIGHT);
    Json entries;
    try {
        entries = describeJson(scene);
    } catch (const InputError& e) {
        throw InputError(shownName_ + ": " + maskPath + ": " + e.what());
    }
    for (Json& entry : entries)
        if (entry["key"].is_string())
            entry["key"] = maskPath + "." + entry["key"].get<std::string>();
    return entries;
}

void EditorDocument::rebuildFrom(const Json& document) {
    auto scene = std::make_unique<Scene>(loadSceneJson(document, shownName_, folder_, MissingImages::Kept));
    scene->warnings.clear();
    scene->prepareRenderSettings(PANEL_WIDTH, PANEL_HEIGHT);
    scene_ = std::move(scene);
}

void EditorDocument::keepUndoStep(Json step) {
    const std::size_t bytes = step.dump().size();
    undoSteps_.push_back(std::move(step));
    undoStepBytes_.push_back(bytes);
    undoBytes_ += bytes;
    while (undoSteps_.size() > MAX_UNDO_STEPS || (undoBytes_ > MAX_UNDO_BYTES && undoSteps_.size() > 1)) {
        undoBytes_ -= undoStepBytes_.front();
        undoSteps_.pop_front();
        undoStepBytes_.pop_front();
    }
}

void EditorDocument::dropNewestUndoStep() {
    undoBytes_ -= undoStepBytes_.back();
    undoSteps_.pop_back();
    undoStepBytes_.pop_back();
}

void EditorDocument::commitChange(Json document) {
    commitChange(std::move(document), present_, false);
}

void EditorDocument::commitChange(Json document, const Json& undoneTo, bool replacingNewestStep) {
    Json back = Json::diff(document, undoneTo);
    if (replacingNewestStep)
        dropNewestUndoStep();
    gesture_.reset();
    redoSteps_.clear();
    present_ = std::move(document);
    keepUndoStep(std::move(back));
    ++version_;
}

void EditorDocument::checkMaskImages(const Json& before, const Json& after) const {
    std::set<std::string> known;
    collectImageFiles(before, known);
    std::set<std::string> now;
    collectImageFiles(after, now);
    for (const std::string& file : now)
        if (!known.count(file) && !isBelowFolder(folder_, file))
            throw InputError(shownName_ + ": mask image '" + file +
                             "': the editor takes images only below the document's folder (a relative "
                             "path without ..)");
}

std::vector<std::string> EditorDocument::set(const std::string& key, const Json& value, bool final) {
    const std::lock_guard lock(mutex_);
    const Json& before = present_;
    if (key.empty() || key.find('=') != std::string::npos)
        throw InputError(shownName_ + ": '" + key + "': unknown key");
    // A mask image outside the folder is refused before anything reads it.
    // Text that does not read as JSON is refused further on, by the assignment, with its reason.
    Json given = value;
    if (value.is_string()) {
        try {
            given = parseJsonLimited(value.get<std::string>());
        } catch (const JsonTextRefused&) {
            given = nullptr;
        } catch (const nlohmann::json::exception&) {
            given = nullptr;
        }
    }
    // An image mask's own file key (layers.0.mask.file) is checked as the whole mask would be.
    if (key.ends_with(".file")) {
        const Json file = given.is_string() ? given : value;
        if (file.is_string())
            given = Json{{"shader", "image"}, {"file", file}};
    }
    checkMaskImages(Json(nullptr), given);

    scene_->warnings.clear();
    try {
        applyAssignment(*scene_, shownName_, key + "=" + valueText(value));
        describeBeforeSaving(*scene_, shownName_);
        Json after = sceneToJson(*scene_);
        checkMaskImages(before, after);
        std::vector<std::string> warnings = std::move(scene_->warnings);
        // The instance as a saved document gives it back, as the next command would load it (an extra
        // layer's first values, for one, are stored as the document writes them).
        rebuildFrom(after);
        // A gesture's next value replaces its undo step with one back to where the gesture began (the
        // newest step is always kept, so it is still there).
        const bool continuing = gesture_ && gesture_->key == key && !undoSteps_.empty();
        Json start = continuing ? gesture_->before : present_;
        commitChange(std::move(after), start, continuing);
        if (!final)
            gesture_ = Gesture{key, std::move(start)};
        return warnings;
    } catch (...) {
        rebuildFrom(before);
        if (final)
            gesture_.reset();
        throw;
    }
}

void EditorDocument::press(const std::string& button) {
    const std::lock_guard lock(mutex_);
    const Json& before = present_;
    try {
        pressPanelButton(*scene_, shownName_, button);
        if (button == "about")
            return;
        Json after = sceneToJson(*scene_);
        rebuildFrom(after);
        commitChange(std::move(after));
    } catch (...) {
        rebuildFrom(before);
        throw;
    }
}

void EditorDocument::changeLayer(const LayerChange& change) {
    const std::lock_guard lock(mutex_);
    const Json& before = present_;
    try {
        auto scene = std::make_unique<Scene>(changeLayers(*scene_, shownName_, change));
        scene->prepareRenderSettings(PANEL_WIDTH, PANEL_HEIGHT);
        Json after = sceneToJson(*scene);
        scene_ = std::move(scene);
        commitChange(std::move(after));
    } catch (...) {
        // An insert presses add-layer on the live instance before the new list is checked.
        rebuildFrom(before);
        throw;
    }
}

void EditorDocument::undo() {
    const std::lock_guard lock(mutex_);
    if (undoSteps_.empty())
        throw NoHistoryStep("nothing to undo");
    Json previous = present_.patch(undoSteps_.back());
    rebuildFrom(previous);
    redoSteps_.push_back(Json::diff(previous, present_));
    dropNewestUndoStep();
    gesture_.reset();
    present_ = std::move(previous);
    ++version_;
}

void EditorDocument::redo() {
    const std::lock_guard lock(mutex_);
    if (redoSteps_.empty())
        throw NoHistoryStep("nothing to redo");
    Json next = present_.patch(redoSteps_.back());
    rebuildFrom(next);
    redoSteps_.pop_back();
    gesture_.reset();
    keepUndoStep(Json::diff(next, present_));
    present_ = std::move(next);
    ++version_;
}

void EditorDocument::save(bool force) {
    const std::lock_guard lock(mutex_);
    checkWritableTarget(file_);
    std::error_code ec;
    const bool exists = fs::symlink_status(file_, ec).type() != fs::file_type::not_found;
    // Held for this save only, so other programs may edit the document between the editor's saves.
    std::optional<DocumentLock> documentLock;
    if (exists)
        documentLock.emplace(file_, lockWait_);
    if (!force && diskContent() != lastOnDisk_)
        throw ChangedOnDisk(shownName_ +
                            ": the file changed on disk since the editor read it; reload it, or save "
                            "anyway to replace it");
    describeBeforeSaving(*scene_, shownName_);
    const std::string text = formatJson(sceneToJson(*scene_));
    // A document that was not there is created only where nothing appeared meanwhile.
    writeTextAtomically(file_, text, exists ? ExistingTarget::Replace : ExistingTarget::Refuse);
    lastOnDisk_ = text;
    baseline_ = present_;
}

void EditorDocument::reload() {
    const std::lock_guard lock(mutex_);
    std::optional<std::string> content;
    auto scene = std::make_unique<Scene>(loadFromDisk(content));
    scene->warnings.clear();
    scene->prepareRenderSettings(PANEL_WIDTH, PANEL_HEIGHT);
    Json document = sceneToJson(*scene);
    scene_ = std::move(scene);
    lastOnDisk_ = std::move(content);
    baseline_ = document;
    commitChange(std::move(document));
}

EditorDocument::Snapshot EditorDocument::snapshot() const {
    const std::lock_guard lock(mutex_);
    return {formatJson(present_), version_};
}

} // namespace nightdust::app::editor
