/*
 * Holds LayerRecordArray to the growth rules that the LayerArray tests set: capacities in steps of
 * 16, records kept across a growth, and an unchanged array when growth fails. Seeds again serve as
 * labels that show whether each record is still in its place.
 */
#include "render/layer_record_array.h"

#include <gtest/gtest.h>

#include <vector>

using namespace nightdust;

namespace {

// The switch is the same one that the LayerArray tests use, so it must not stay on after a test;
// the destructor sees to that.
struct GrowthFailure {
    GrowthFailure() { nightdust::testing::failLayerArrayGrowth(true); }
    ~GrowthFailure() { nightdust::testing::failLayerArrayGrowth(false); }
};

LayerRecord recordWithSeed(double seed) {
    LayerRecord record;
    record.seed = seed;
    return record;
}

} // namespace

TEST(LayerRecordArray, CapacitiesGrowBySixteensFromHalfAgainAsMuch) {
    // From 16, half again as much is 24, which rounds up to 32; from 64 it is 96, already a
    // multiple of 16, and the result is the next one, 112.
    const std::vector<std::pair<Int64, Int64>> cases = {{0, 16}, {16, 32}, {32, 64}, {64, 112}, {112, 176}};
    for (const auto& [capacity, grown] : cases)
        EXPECT_EQ(LayerRecordArray::grownCapacity(capacity, 1), grown) << capacity;
}

TEST(LayerRecordArray, TheSeventeenthRecordGrowsTheCapacityTo32AndKeepsEveryRecord) {
    LayerRecordArray array;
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

TEST(LayerRecordArray, AFailedGrowthDropsTheAppendAndLeavesTheArrayAsItWas) {
    LayerRecordArray array;
    for (int i = 0; i < 16; ++i)
        array.append(recordWithSeed(i));
    {
        GrowthFailure failure;
        // The array is full at 16, so this append cannot avoid growing. The inner scope then ends
        // the failure before the later append.
        EXPECT_FALSE(array.append(recordWithSeed(99)));
    }
    EXPECT_EQ(array.count(), 16);
    EXPECT_EQ(array.capacity(), 16);
    EXPECT_EQ(array[15].seed, 15);
    EXPECT_TRUE(array.append(recordWithSeed(16))); // and appending goes on once growth works again
    EXPECT_EQ(array.count(), 17);
}

TEST(LayerRecordArray, ClearingKeepsTheStorage) {
    LayerRecordArray array;
    for (int i = 0; i < 20; ++i)
        array.append(recordWithSeed(i));
    array.clear();
    EXPECT_EQ(array.count(), 0);
    EXPECT_EQ(array.capacity(), 32);
    // Stays in force to the end of the test, so 32 successful appends prove that the cleared
    // storage is reused.
    GrowthFailure failure; // refilling needs no growth
    for (int i = 0; i < 32; ++i)
        EXPECT_TRUE(array.append(recordWithSeed(i)));
}

TEST(LayerRecordArray, ACapacityThatCannotGrowAnyFurtherFails) {
    // A result of 0 means that no larger capacity can be given.
    EXPECT_EQ(LayerRecordArray::grownCapacity(std::numeric_limits<Int64>::max(), 1), 0);
    EXPECT_EQ(LayerRecordArray::grownCapacity(-16, 1), 0);
}
