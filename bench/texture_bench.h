#pragma once

namespace nightdust::bench {

// Ends the standalone host session the texture benchmarks opened (instances first, then the modules).
// Call before the program ends.
void releaseModuleScene();

} // namespace nightdust::bench
