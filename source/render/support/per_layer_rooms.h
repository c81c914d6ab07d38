#pragma once

#include <host/core/types.h>

#include <cstddef>
#include <memory>
#include <new>

namespace nightdust {

// What each star-field layer's last group of samples read, kept through a block: neighbouring samples
// read the same cells most of the time. Taken the first time a layer asks; a layer that cannot have
// one (past MAX_LAYERS, or without the memory) goes sample by sample.
template <class Room> class LayerRooms {
public:
    static constexpr host::Int32 MAX_LAYERS = 32;

    Room* of(host::Int32 layer) {
        if (layer >= MAX_LAYERS)
            return nullptr;
        std::unique_ptr<Room>& room = rooms_[static_cast<std::size_t>(layer)];
        if (!room)
            room.reset(new (std::nothrow) Room);
        return room.get();
    }

private:
    std::unique_ptr<Room> rooms_[MAX_LAYERS];
};

} // namespace nightdust
