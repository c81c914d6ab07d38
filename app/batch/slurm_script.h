#pragma once

#include <filesystem>
#include <string>

namespace nightdust::app {

struct SlurmScriptSettings {
    std::filesystem::path program;      // nightdust, absolute
    std::filesystem::path pluginFolder; // passed on when not empty
    std::filesystem::path batchFile;    // absolute
    int itemCount = 1;
    int cpusPerTask = 1;
};

// A shell script for Slurm: run with `sh`, it submits a job array of one task per item (each task runs
// `nightdust batch FILE --item $SLURM_ARRAY_TASK_ID --threads $SLURM_CPUS_PER_TASK`, so a rerun renders
// only what is not done) and the join as a job that starts once every task has ended, failed or not; the
// join joins the bands and fails naming each item that is not done, with its message. Slurm runs the
// script itself for the tasks and the join. Its logs go beside the batch file.
std::string slurmScript(const SlurmScriptSettings& settings);

} // namespace nightdust::app
