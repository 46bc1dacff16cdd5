#pragma once

// Which listed option an action picks: action 0 and every negative action the first, action k
// the k-th, and an action beyond the list the last.

#include <cstddef>
#include <cstdint>

// `count` must be at least 1.
constexpr std::size_t chosenOptionIndex(std::int64_t actionID, std::size_t count)
{
    if (actionID <= 1) {
        return 0;
    }
    const auto position = static_cast<std::uint64_t>(actionID) - 1;
    return position < count ? std::size_t(position) : count - 1;
}
