#pragma once

#include <cstddef>

namespace nightdust::app {

// Enough for the JSON library to take a large document apart and for the message after a failure.
inline constexpr std::size_t FAILURE_RESERVE_BYTES = std::size_t{16} << 20;

// Memory set aside for the way out of an allocation failure. When an allocation fails, the reserve is
// given back and the allocation still fails (std::bad_alloc), so that what runs after it (destructors
// that allocate, such as the JSON library's, and the error message) finds memory instead of ending the
// program from a destructor. A failure the plug-in recovers from spends the reserve too, so the program
// sets it aside again between its steps. False when the memory is not there: too little is left to go on
// safely.
[[nodiscard]] bool keepMemoryForFailures(std::size_t bytes = FAILURE_RESERVE_BYTES);

// The same, as a step of a command: InputError when the reserve cannot be set aside.
void keepMemoryForFailuresOrStop();

// Whether `bytes` can be had now, tried and given back at once. Some failures cannot be recovered
// from where they happen (the JSON library allocates in its destructors, which end the program when
// that fails): work whose memory grows with its input is asked first.
bool memoryAvailable(std::size_t bytes);

} // namespace nightdust::app
