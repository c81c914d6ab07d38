#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace nightdust::app::editor {

struct EditorOptions {
    std::string scene;
    int port = 0; // 0: a free port
    bool openBrowser = true;
    std::filesystem::path pluginFolder;
    bool verbose = false;
    std::chrono::milliseconds lockWait{30000};
};

// `nightdust edit`: serves the editor for the scene until Ctrl-C, SIGTERM or SIGHUP. The first line on
// stdout is the page's URL with the session's token; without --no-browser the desktop's browser is
// asked to open it. Throws InputError for a document that does not load or a port that is taken.
int runEditor(const EditorOptions& options);

} // namespace nightdust::app::editor
