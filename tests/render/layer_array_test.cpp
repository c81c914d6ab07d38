/*
 * Checks how LayerArray grows, refuses to grow and is filled again, with LayerSettings as its
 * record. The capacity rule is tried on bare numbers, then through append and clear, where the
 * seed tells one record from another.
 */
#include "render/layers/layer_array.h"
#include "render/layers/layer_settings.h"

#include <gtest/gtest.h>

#include <vector>

using namespace nightdust;

namespace {

// Growth fails while this lives; leaving the scope allows it again, even after a failed ASSERT.
struct GrowthFailure {
    GrowthFailure() { nightdust::testing::failLayerArrayGrowth(true); }
    ~GrowthFailure() { nightdust::testing::failLayerArrayGrowth(false); }
};

LayerSettings recordWithSeed(double seed) {
    LayerSettings record;
    record.seed = seed;
    return record;
}

} // namespace

TEST(LayerArray, CapacitiesGrowBySixteensFromHalfAgainAsMuch) {
    // The numbers fit half again as much plus one, rounded up to a multiple of 16: 32 gives 48 + 1
    // = 49, so 64, and 112 gives 168 + 1 = 169, so 176.
    const std::vector<std::pair<Int64, Int64>> cases = {{0, 16}, {16, 32}, {32, 64}, {64, 112}, {112, 176}};
    for (const auto& [capacity, grown] : cases)
        EXPECT_EQ(LayerArray<LayerSettings>::grownCapacity(capacity, 1), grown) << capacity;
}

TEST(LayerArray, TheSeventeenthRecordGrowsTheCapacityTo32AndKeepsEveryRecord) {
    LayerArray<LayerSettings> array;
    EXPECT_EQ(array.capacity(), 0);
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(array.append(recordWithSeed(i)));
    EXPECT_EQ(array.capacity(), 16);
    ASSERT_TRUE(array.append(recordWithSeed(16)));
    EXPECT_EQ(array.capacity(), 32);
    ASSERT_EQ(array.count(), 17);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(array[i].seed, i);
}

TEST(LayerArray, AFailedGrowthDropsTheAppendAndLeavesTheArrayAsItWas) {
    LayerArray<LayerSettings> array;
    for (int i = 0; i < 16; ++i)
        array.append(recordWithSeed(i));
    {
        // The array is full at 16 of 16, so the next append has to grow it. The braces end the
        // failure before the append further down.
        GrowthFailure failure;
        EXPECT_FALSE(array.append(recordWithSeed(99)));
    }
    EXPECT_EQ(array.count(), 16);
    EXPECT_EQ(array.capacity(), 16);
    EXPECT_EQ(array[15].seed, 15);
    EXPECT_TRUE(array.append(recordWithSeed(16))); // and appending goes on once growth works again
    EXPECT_EQ(array.count(), 17);
}

TEST(LayerArray, ClearingKeepsTheStorage) {
    LayerArray<LayerSettings> array;
    // Twenty records take the capacity past 16 to 32, which the refill below uses to the last
    // place.
    for (int i = 0; i < 20; ++i)
        array.append(recordWithSeed(i));
    array.clear();
    EXPECT_EQ(array.count(), 0);
    EXPECT_EQ(array.capacity(), 32);
    GrowthFailure failure; // refilling needs no growth
    for (int i = 0; i < 32; ++i)
        EXPECT_TRUE(array.append(recordWithSeed(i)));
}

TEST(LayerArray, ACapacityThatCannotGrowAnyFurtherFails) {
    // Half again as much as the largest Int64 would overflow. The answer 0 marks failure, as no
    // successful growth yields it.
    EXPECT_EQ(LayerArray<LayerSettings>::grownCapacity(std::numeric_limits<Int64>::max(), 1), 0);
    EXPECT_EQ(LayerArray<LayerSettings>::grownCapacity(-16, 1), 0);
}
