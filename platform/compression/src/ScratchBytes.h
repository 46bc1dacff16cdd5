#pragma once

// Byte buffers that a resize does not clear: the encoder sizes its scratch for the worst case
// and writes what it keeps before reading it, so clearing would only cost time and make every
// page of the worst case resident.

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace platform::compression {

template <typename Value> class UnclearedAllocator : public std::allocator<Value> {
public:
    template <typename Other> struct rebind {
        using other = UnclearedAllocator<Other>;
    };

    UnclearedAllocator() = default;
    template <typename Other>
    explicit UnclearedAllocator(const UnclearedAllocator<Other>& /*other*/) noexcept
    {
    }

    // Default-initialises where a vector would value-initialise: left as it is, for bytes.
    template <typename Object> void construct(Object* place) noexcept
    {
        ::new (static_cast<void*>(place)) Object;
    }
    template <typename Object, typename... Arguments>
    void construct(Object* place, Arguments&&... arguments)
    {
        ::new (static_cast<void*>(place)) Object(std::forward<Arguments>(arguments)...);
    }
};

using ScratchBytes = std::vector<std::uint8_t, UnclearedAllocator<std::uint8_t>>;

} // namespace platform::compression
