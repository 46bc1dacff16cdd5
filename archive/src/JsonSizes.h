#pragma once

// Sizes and offsets read from a manifest: whole numbers that cannot be negative.

#include "platform/json/Json.h"

#include <cstdint>
#include <string_view>

namespace twpak {

inline std::int64_t requireSize(const platform::json::Value& object, std::string_view key)
{
    const auto value = platform::json::require<std::int64_t>(object, key);
    if (value < 0) {
        throw platform::json::DecodingError(platform::json::DecodingErrorKind::typeMismatch,
                                            std::string(key), "a size cannot be negative");
    }
    return value;
}

} // namespace twpak
