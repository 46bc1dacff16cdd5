/*
 * Test helpers that turn hexadecimal text, as standards print it, into bytes. bytesOfHex gives a
 * vector, and arrayOfHex gives a fixed-size array.
 */
#pragma once

// Bytes written as hexadecimal text, as standards print their test vectors.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::crypto {

inline std::vector<std::uint8_t> bytesOfHex(std::string_view hex)
{
    std::vector<std::uint8_t> bytes;
    // Reads two digits at a time. A lone trailing digit is dropped, so "0a1" gives one byte. A
    // pair that does not begin with a hex digit makes std::stoi throw.
    for (std::size_t index = 0; index + 1 < hex.size(); index += 2) {
        bytes.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(index, 2)), nullptr, 16)));
    }
    return bytes;
}

template <std::size_t Length> std::array<std::uint8_t, Length> arrayOfHex(std::string_view hex)
{
    const std::vector<std::uint8_t> bytes = bytesOfHex(hex);
    std::array<std::uint8_t, Length> array{};
    // Shorter text leaves the remaining bytes zero, and longer text is cut at Length.
    std::copy_n(bytes.begin(), std::min(Length, bytes.size()), array.begin());
    return array;
}

} // namespace platform::crypto
