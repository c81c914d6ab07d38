#pragma once

namespace nightdust::app {

// Runs the program: parses the command line and carries out one command. Returns the exit status: 0
// success, 1 bad input or a failed render (one line on stderr says what), 2 wrong usage.
int runCli(int argc, char** argv);

} // namespace nightdust::app
