#pragma once

#include "app/export/sky_export.h"

#include <atomic>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace nightdust::app::editor {

// A render to a file started from the page: one at a time, in the background, with its progress, and
// cancelled on request or when the editor ends. It renders the document as it was when it started.
class FileRenderJob {
public:
    FileRenderJob() = default;
    ~FileRenderJob();
    FileRenderJob(const FileRenderJob&) = delete;
    FileRenderJob& operator=(const FileRenderJob&) = delete;

    struct Request {
        std::string documentText;
        std::string shownName;
        std::filesystem::path folder;
        ExportRequest request;   // checked by the caller, its output below the folder
        std::string outputShown; // as the page gave it
    };
    // False when a render is running already.
    bool start(Request request);
    void cancel();

    struct Status {
        bool running = false;
        bool done = false; // finished and written
        double progress = 0;
        std::optional<std::string> error;
        std::string output;
    };
    Status status() const;

private:
    void run(Request request);
    // What the page is told of a render that threw `failure`.
    std::string failureMessage(std::exception_ptr failure, const std::string& output) const;

    mutable std::mutex mutex_;
    std::thread thread_;
    bool running_ = false;
    bool done_ = false;
    std::optional<std::string> error_;
    bool withoutMessage_ = false; // failed, and not even the message could be made
    std::string output_;
    int height_ = 0;
    std::atomic<int> rowsDone_{0};
    std::atomic<bool> cancel_{false};
};

} // namespace nightdust::app::editor
