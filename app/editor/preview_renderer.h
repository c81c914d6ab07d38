#pragma once

#include "app/editor/editor_document.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace nightdust::app::editor {

// The editor's live preview: one render at a time and never a queue. A new request cancels the one
// running, and so does any change of the document after the running one took its copy, unless it is a
// first step: the small image asked for first after a change, which is let finish so that something
// newer shows while the document keeps changing (a dragged slider). A cancelled request gets nothing.
class PreviewRenderer {
public:
    explicit PreviewRenderer(const EditorDocument& document) : document_(document) {}

    struct Image {
        std::string png;
        double milliseconds = 0;
        std::uint64_t version = 0; // the document's version it shows
    };
    enum class Kind { FirstStep, Refinement };
    // The current document as `render` would write it to a PNG of this size. Nothing when cancelled.
    // Throws InputError when the document cannot render (a missing mask image).
    std::optional<Image> render(int width, int height, int samples, Kind kind = Kind::Refinement);

    // Called after every change of the document: a preview of an older version stops.
    void documentChanged();
    // Stops the running preview, whatever it shows (the editor is ending).
    void cancel();

private:
    struct Job {
        std::atomic<bool> cancel{false};
        std::uint64_t version = 0; // 0 until it took its copy of the document
        Kind kind = Kind::Refinement;
    };

    const EditorDocument& document_;
    std::mutex jobMutex_; // guards running_ and its version
    std::shared_ptr<Job> running_;
    std::mutex renderMutex_; // one render at a time
};

} // namespace nightdust::app::editor
