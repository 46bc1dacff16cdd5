#pragma once

// The instance records reach the vertex stages as a uniform block: this driver reads a storage
// buffer lane by lane, a uniform block in one load where the lanes agree. A uniform block
// holds only so many records, so each draw binds the ring at a window that starts at an offset
// the device accepts and holds the draw's instances after the window's first ones.

#include <cstdint>
#include <vector>

// One draw's share of a run: count instances from index firstInstance of the window that
// starts byteOffset bytes into the ring.
struct InstanceWindow {
    std::uint64_t byteOffset = 0;
    std::uint32_t firstInstance = 0;
    std::uint32_t count = 0;

    bool operator==(const InstanceWindow&) const = default;
};

namespace InstanceWindows {

// Records a window holds: within the 16 KiB of a uniform block that every device binds.
inline constexpr std::uint32_t capacity = 146;

// The windows, in order, that cover count instances from position offset of the ring, each
// starting at a multiple of offsetAlignment (a power of two up to 256, the device's rule for
// uniform block offsets) and of recordBytes, with no draw past the window's capacity. None for
// an empty run.
std::vector<InstanceWindow> covering(std::int64_t offset, std::int64_t count,
                                     std::uint64_t recordBytes, std::uint64_t offsetAlignment);

} // namespace InstanceWindows
