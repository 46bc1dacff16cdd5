/*
 * Splits a run of ring records into draws. Each draw binds a window that starts on a record
 * boundary at a byte offset that is a multiple of the alignment, and uses at most capacity records
 * of it.
 */
#include "InstanceWindows.h"

#include <algorithm>
#include <numeric>

namespace InstanceWindows {

std::vector<InstanceWindow> covering(std::int64_t offset, std::int64_t count,
                                     std::uint64_t recordBytes, std::uint64_t offsetAlignment)
{
    std::vector<InstanceWindow> windows;
    if (offset < 0 || count <= 0 || recordBytes == 0 || offsetAlignment == 0) {
        return windows;
    }
    // A window may start only every `step` records: there both rules hold.
    const std::uint64_t step = offsetAlignment / std::gcd(offsetAlignment, recordBytes);
    // The lead before the first instance can reach step − 1, so no window is returned at all in
    // this case.
    if (step >= capacity) {
        return windows;
    }
    auto first = static_cast<std::uint64_t>(offset);
    auto remaining = static_cast<std::uint64_t>(count);
    while (remaining > 0) {
        // With offset 20, count 200 and step 16: the first window starts at 16 with lead 4 and
        // takes 142. The second starts at 160 with lead 2 and takes the remaining 58.
        const std::uint64_t start = first / step * step;
        const auto lead = static_cast<std::uint32_t>(first - start);
        const auto taken =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(remaining, capacity - lead));
        windows.push_back({start * recordBytes, lead, taken});
        first += taken;
        remaining -= taken;
    }
    return windows;
}

} // namespace InstanceWindows
