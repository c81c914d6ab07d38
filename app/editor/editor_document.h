#pragma once

#include "app/document/json_values.h"
#include "app/document/layer_order.h"
#include "app/document/scene.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace nightdust::app::editor {

// A save refused because someone else changed the file since the editor last read or wrote it.
class ChangedOnDisk : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Nothing to undo or redo.
class NoHistoryStep : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The document the editor works on: the live scene, every state it went through for undo and redo, and
// what the file held when the editor last read or wrote it. Edits go through the same code as the
// command line's set and press, with the same messages; a refused edit leaves the document as it was.
// The file is locked only while it is written, so `nightdust set` in another terminal still works; the
// editor notices such a change by the file's content. Safe to use from several threads.
class EditorDocument {
public:
    // `file` as the user gave it (messages name it so). A file that does not exist yet starts from a new
    // instance. Throws InputError as `describe` would for a document that does not load.
    EditorDocument(std::filesystem::path file, std::chrono::milliseconds lockWait);
    ~EditorDocument();

    struct State {
        bool exists = false;
        bool dirty = false;
        bool changedOnDisk = false;
        bool canUndo = false;
        bool canRedo = false;
        std::uint64_t version = 0;
    };
    State state() const;
    std::uint64_t version() const;
    const std::filesystem::path& file() const { return file_; }
    // The folder mask images and render outputs must stay in.
    const std::filesystem::path& folder() const { return folder_; }
    // What loading the file warned about (a mask image that cannot be read).
    const std::vector<std::string>& loadWarnings() const { return loadWarnings_; }

    // The panel as `describe --json` gives it.
    Json panel();
    // The panel of the nested Nightdust mask at `maskPath` ("layers.2.mask", "layers.2.mask.layers.0.mask"),
    // as `describe --json` of a document holding that mask's instance gives it, each key path led by
    // `maskPath`, so that set takes it as it is. Throws RequestRefused (400) for a path that leads to no
    // nested Nightdust mask.
    Json nestedPanel(const std::string& maskPath);

    // Sets one key as `set SCENE KEY=VALUE` does; a string value is taken as the command line's VALUE
    // text, anything else as JSON. Returns the warnings. Throws InputError or UsageError with the
    // command line's message, and leaves the document as it was. Mask images must lie below the
    // document's folder. A gesture (a slider dragged, a colour picked) sends its values as not `final`
    // and its last one as `final`: the values of one key since the last final one make one undo step.
    std::vector<std::string> set(const std::string& key, const Json& value, bool final = true);
    // Presses a button as `press` does; throws as it does.
    void press(const std::string& button);
    // Moves, duplicates, removes or inserts a layer as `layer` does, as one undo step; throws as it does.
    void changeLayer(const LayerChange& change);
    // Throw NoHistoryStep when there is none.
    void undo();
    void redo();
    // Writes the document atomically, as `set` writes it, under the document lock. Throws ChangedOnDisk
    // when the file is no longer what the editor last read or wrote, unless `force`.
    void save(bool force);
    // Reads the file again (a new instance when there is none), dropping unsaved changes.
    void reload();

    // The document as a file would hold it, and its version: what a preview or a render starts from.
    struct Snapshot {
        std::string text;
        std::uint64_t version = 0;
    };
    Snapshot snapshot() const;

private:
    Scene loadFromDisk(std::optional<std::string>& content) const;
    void rebuildFrom(const Json& document);
    void commitChange(Json document);
    // The change with an undo step back to `undoneTo`, in place of the newest one when replacing it.
    void commitChange(Json document, const Json& undoneTo, bool replacingNewestStep);
    void keepUndoStep(Json step);
    void dropNewestUndoStep();
    void checkMaskImages(const Json& before, const Json& after) const;
    std::optional<std::string> diskContent() const;

    std::filesystem::path file_;
    std::string shownName_;
    std::filesystem::path folder_;
    std::chrono::milliseconds lockWait_;

    mutable std::mutex mutex_;
    std::unique_ptr<Scene> scene_;
    // The document now, and the steps away from it: each undo or redo step is the difference (a JSON
    // patch) that turns the present document into the one before or after it, so that a small edit of
    // a large document keeps a small step.
    Json present_;
    std::deque<Json> undoSteps_;
    std::deque<std::size_t> undoStepBytes_;
    std::size_t undoBytes_ = 0;
    std::vector<Json> redoSteps_;
    Json baseline_;                         // the document as last read or saved
    std::optional<std::string> lastOnDisk_; // the file's bytes then; none when there was no file
    std::uint64_t version_ = 1;
    // A gesture still under way: its key, and the document before it, which its undo step leads back to.
    struct Gesture {
        std::string key;
        Json before;
    };
    std::optional<Gesture> gesture_;
    std::vector<std::string> loadWarnings_;
};

// The most undo steps kept, and the most their differences may take as JSON text (the oldest go first;
// the newest step is kept whatever its size).
inline constexpr std::size_t MAX_UNDO_STEPS = 200;
inline constexpr std::size_t MAX_UNDO_BYTES = std::size_t{16} << 20;

} // namespace nightdust::app::editor
