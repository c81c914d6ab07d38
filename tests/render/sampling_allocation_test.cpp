/*
 * Checks that evaluating samples between render start and render end takes nothing from the global
 * heap. The replaced operator new forms all go through one function, which adds to a shared
 * counter while a flag is set; the deletes just free. The sampling helper starts the render,
 * clears the counter, raises the flag for a grid of samples and lowers it before the render ends.
 * The last test allocates on purpose, so a count of zero elsewhere cannot come from a dead
 * counter.
 */
#include "render_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Every global allocation of this test program is counted while counting is on.
namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* countedAllocation(std::size_t size) {
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would read here as out of memory, so a request for 0 bytes
    // asks for 1.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) {
    return countedAllocation(size);
}
void* operator new[](std::size_t size) {
    return countedAllocation(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
// The nothrow forms too: a sanitizer runtime supplies its own for every form left unreplaced, and its
// nothrow new paired with the delete above would be a mismatch.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // The function is noexcept: a bad_alloc leaving it would end the program, so failure becomes
    // null.
    try {
        return countedAllocation(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return countedAllocation(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

using namespace nightdust;
using namespace nightdust::testsupport;

namespace {

long allocationsWhileSampling(Scene& scene) {
    scene.begin();
    host::VolumeData volume{host::Vector3{0.1, 0.2, 0.3}};
    allocations = 0;
    // Raised after scene.begin() and the volume's construction, so what they allocate is not
    // counted.
    counting = true;
    double sum = 0.0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 48; ++x) {
            host::SampleRecord record;
            record.p = host::Vector3{(x + 0.5) / 48.0, (y + 0.5) / 24.0, 0.0};
            // Even columns carry volume data and odd ones null, so both kinds of sample are
            // covered.
            record.vd = (x % 2 == 0) ? &volume : nullptr;
            sum += scene.star().evaluateSample(scene.shader, record).g;
        }
    }
    counting = false;
    scene.end();
    // A positive sum shows that the samples produced light and did not merely return black.
    EXPECT_GT(sum, 0.0);
    return allocations.load();
}

} // namespace

TEST(Sampling, AllocatesNothingOnTheNewInstanceScene) {
    Scene scene;
    scene.data().setReal(GRADE_BRIGHTNESS, 0.01); // something to sum
    EXPECT_EQ(allocationsWhileSampling(scene), 0);
}

TEST(Sampling, AllocatesNothingOnAHeavyScene) {
    Scene scene;
    makeHeavy(scene);
    EXPECT_EQ(allocationsWhileSampling(scene), 0);
}

TEST(Sampling, TheCounterSeesAllocations) {
    counting = true;
    allocations = 0;
    // The expected count of 1 also requires that the constructor allocates nothing itself.
    auto* p = new LayerSettings();
    counting = false;
    delete p;
    EXPECT_EQ(allocations.load(), 1);
}
