#pragma once

#include <cstddef>

namespace nightdust::app {

// Memory set aside at the start for the way out of an allocation failure. When an allocation first
// fails, the reserve is given back and the allocation still fails (std::bad_alloc), so that what runs
// after it (destructors that allocate, such as the JSON library's, and the error message) finds memory
// instead of ending the program from a destructor. Once only: a program that runs out of memory is
// expected to end.
void reserveMemoryForFailures(std::size_t bytes);

} // namespace nightdust::app
