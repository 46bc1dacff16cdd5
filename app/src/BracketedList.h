#pragma once

// Die values written as the texts show them: "[5, 3]", or "[]" when none are left.

#include <cstdint>
#include <fmt/format.h>
#include <string>
#include <vector>

inline std::string bracketedList(const std::vector<std::int64_t>& values)
{
    return fmt::format("[{}]", fmt::join(values, ", "));
}
