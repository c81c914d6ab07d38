/*
 * Translates a test's limits, output target and flags into the launcher's own settings, starts the
 * built program from them and, through runLimited, waits for it to end.
 */
#include "limited_program.h"

#include "reliability_support.h"

namespace reliability {

namespace {

testsupport::Launch asLaunch(const LimitedLaunch& limited) {
    testsupport::Launch launch;
    launch.program = programPath();
    launch.args = limited.args;
    // Added after the caller's arguments; the option and its folder must stay next to each other.
    launch.args.push_back("--plugins");
    launch.args.push_back(pluginFolder().string());
    launch.folder = limited.folder;
    switch (limited.output) {
    case OutputTarget::Captured:
        launch.output = testsupport::Output::Kept;
        break;
    case OutputTarget::DevFull:
        launch.output = testsupport::Output::DevFull;
        break;
    case OutputTarget::ClosedPipe:
        launch.output = testsupport::Output::ClosedPipe;
        break;
    }
    launch.errorsToDevFull = limited.errorsToDevFull;
    launch.addressSpaceBytes = limited.addressSpaceBytes;
    launch.fileSizeBytes = limited.fileSizeBytes;
    launch.ignoreSigpipe = limited.ignoreSigpipe;
    return launch;
}

} // namespace

StartedProgram::StartedProgram(const LimitedLaunch& launch) : program_(asLaunch(launch)) {}

LimitedRun runLimited(const LimitedLaunch& launch) {
    // Waits with finish()'s default limit of 300 seconds; a test that has to signal the program
    // uses StartedProgram itself.
    StartedProgram program(launch);
    return program.finish();
}

} // namespace reliability
