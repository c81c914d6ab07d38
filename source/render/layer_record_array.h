#pragma once

#include "layer_record.h"

#include <host/types.h>

namespace nightdust {

using host::Int64;

// Contiguous, growable storage of layer records, owned by the shader. The capacity grows by its own
// rule (16, 32, 64, 112, 176, ...) and never shrinks; when it cannot grow, the append is dropped and
// the array stays as it was.
class LayerRecordArray {
public:
    LayerRecordArray() = default;
    ~LayerRecordArray();
    LayerRecordArray(const LayerRecordArray&) = delete;
    LayerRecordArray& operator=(const LayerRecordArray&) = delete;

    // Copies the record into the next slot; false when the storage could not grow.
    bool append(const LayerRecord& record);
    // Forgets the records but keeps the storage.
    void clear() { count_ = 0; }

    Int64 count() const { return count_; }
    Int64 capacity() const { return capacity_; }

    LayerRecord& operator[](Int64 index) { return records_[index]; }
    const LayerRecord& operator[](Int64 index) const { return records_[index]; }
    LayerRecord* begin() { return records_; }
    LayerRecord* end() { return records_ + count_; }
    const LayerRecord* begin() const { return records_; }
    const LayerRecord* end() const { return records_ + count_; }

    // The capacity the storage grows to when `needed` more records must fit; 0 when no capacity can
    // hold them.
    static Int64 grownCapacity(Int64 capacity, Int64 needed);

private:
    bool grow(Int64 needed);

    LayerRecord* records_ = nullptr;
    Int64 count_ = 0;
    Int64 capacity_ = 0;
};

namespace testing {
// Makes every growth of a layer array fail while set.
void failLayerArrayGrowth(bool fail);
} // namespace testing

} // namespace nightdust
