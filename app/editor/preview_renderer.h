#pragma once

#include "app/editor/editor_document.h"
#include "app/render/projection.h"

#include <array>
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
// The flat texture and the 360° view's camera image are two such channels, each cancelling only its
// own: the page shows the texture stretched while the camera image is on its way, so neither may stop
// the other.
class PreviewRenderer {
public:
    explicit PreviewRenderer(const EditorDocument& document) : document_(document) {}

    struct Image {
        std::string png;
        double milliseconds = 0;
        std::uint64_t version = 0; // the document's version it shows
    };
    enum class Kind { FirstStep, Refinement };
    enum class Channel { Texture, View };
    // The current document as `render` would write it to a PNG of this size. Nothing when cancelled.
    // Throws InputError when the document cannot render (a missing mask image).
    std::optional<Image> render(int width, int height, int samples, Kind kind = Kind::Refinement);
    // The same in any single-image projection (the texture, or a camera's view) on `channel`.
    std::optional<Image> render(const ProjectionSettings& projection, int samples, Kind kind,
                                Channel channel);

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

    struct Slot {
        std::shared_ptr<Job> running; // guarded by jobMutex_, with its version
        std::mutex renderMutex;       // one render at a time on the channel
    };

    const EditorDocument& document_;
    std::mutex jobMutex_;
    std::array<Slot, 2> slots_; // by Channel
};

} // namespace nightdust::app::editor
