#pragma once

#include <string_view>

namespace nightdust::app {

// Writes a command's result to stdout. A failed write is not lost: the stream keeps its error, and
// finishStandardStreams turns it into exit status 1.
void writeOutput(std::string_view text);
// Hands what was written so far to the system (a message box shows at once), remembering a failure.
void flushOutput();
// The errno of the first failed write to stdout so far, or 0.
int outputError();

// The end of every run: flushes and closes stdout and checks that every write to stdout and stderr
// went through (a full disk, /dev/full, a closed pipe when SIGPIPE is ignored). Returns `status`, or 1
// after a message on stderr (where that still works) when a write failed and `status` was 0.
int finishStandardStreams(int status);

} // namespace nightdust::app
