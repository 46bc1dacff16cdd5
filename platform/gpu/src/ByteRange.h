#pragma once

#include <cstdint>

namespace platform::gpu {

// Whether length bytes from offset lie inside an object of size bytes, without overflowing.
inline bool fitsWithin(std::uint64_t offset, std::uint64_t length, std::uint64_t size)
{
    return offset <= size && length <= size - offset;
}

} // namespace platform::gpu
