#pragma once

#include <cstddef>

namespace nightdust::encoding {

// A thread's reusable byte buffer for encoding, zero when new. Fresh memory is dear: every page costs
// the system a fault on first touch, so the buffer asks for all its pages at once, and the encoders
// keep one per thread for the whole image rather than one per piece.
class ScratchBuffer {
public:
    ScratchBuffer() = default;
    ~ScratchBuffer();
    ScratchBuffer(const ScratchBuffer&) = delete;
    ScratchBuffer& operator=(const ScratchBuffer&) = delete;

    // Makes room for `size` bytes; when it grows, the old contents go and the new bytes are zero.
    // `allPagesNow` for a buffer that will be touched all over; without it pages come as they are first
    // written, for a buffer mostly left alone. Throws std::bad_alloc when there is no memory.
    void reserve(std::size_t size, bool allPagesNow = true);

    unsigned char* data() { return bytes_; }
    std::size_t size() const { return size_; }

private:
    void release();

    unsigned char* bytes_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
};

} // namespace nightdust::encoding
