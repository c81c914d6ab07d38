#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

namespace nightdust::app {

// A byte buffer that grows without copying or filling: `zeroed` ones come from calloc, whose fresh
// pages the system hands out already clear, so a mostly black block never touches most of them.
class ScratchBuffer {
public:
    // Makes room for `size` bytes; the old contents are dropped when it grows.
    void reserve(std::size_t size, bool zeroed = false) {
        if (size <= size_)
            return;
        bytes_.reset(static_cast<unsigned char*>(zeroed ? std::calloc(size, 1) : std::malloc(size)));
        size_ = bytes_ ? size : 0;
        if (!bytes_)
            throw std::bad_alloc();
    }
    unsigned char* data() { return bytes_.get(); }
    std::size_t size() const { return size_; }

private:
    struct Free {
        void operator()(unsigned char* p) const { std::free(p); }
    };
    std::unique_ptr<unsigned char[], Free> bytes_;
    std::size_t size_ = 0;
};

} // namespace nightdust::app
