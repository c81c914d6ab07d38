#include "app/system/memory_reserve.h"

#include "app/system/app_errors.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace nightdust::app {

namespace {

std::atomic<void*> reserve{nullptr};

// Render threads may fail at once: only one of them gets the reserve to give back.
void releaseReserveAndFail() {
    std::free(reserve.exchange(nullptr));
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}

} // namespace

bool keepMemoryForFailures(std::size_t bytes) {
    if (reserve.load())
        return true;
    void* memory = std::malloc(bytes);
    if (!memory)
        return false;
    // The editor's workers set it aside again at once: one reserve is kept, the others given back.
    void* none = nullptr;
    if (!reserve.compare_exchange_strong(none, memory)) {
        std::free(memory);
        return true;
    }
    std::set_new_handler(releaseReserveAndFail);
    return true;
}

bool memoryAvailable(std::size_t bytes) {
    // malloc, not new: a failure here must not spend the reserve through the new-handler.
    void* memory = std::malloc(bytes);
    std::free(memory);
    return memory != nullptr;
}

void keepMemoryForFailuresOrStop() {
    if (!keepMemoryForFailures())
        throw OutOfMemoryError("out of memory");
}

} // namespace nightdust::app
