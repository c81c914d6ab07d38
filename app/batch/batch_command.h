#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace nightdust::app {

// `nightdust batch FILE` and `render --batch FILE --item N`, as the command line gave them.
struct BatchCommand {
    std::filesystem::path batchFile;
    std::filesystem::path pluginFolder;
    bool pluginsGiven = false; // passed on to the Slurm script
    bool verbose = false;
    std::optional<int> item; // only this item
    bool list = false;       // the items and their state, nothing rendered
    bool join = false;       // only the join, and a report of the items not done
    bool slurm = false;      // write the Slurm script
    int cpusPerTask = 1;
    int threads = 0;
    bool force = false;
    bool quiet = false;
};

// Runs the command; the exit status: 0 when everything asked for is done, 1 when an item failed or is
// not done (each named with its index and message on stderr).
int runBatchCommand(const BatchCommand& command);

} // namespace nightdust::app
