#pragma once

// Values drawn one after another from the front of a fuzz input, for targets that turn their
// bytes into a sequence of calls rather than into one file. An input that runs out keeps giving
// zeros, so every prefix of an input is itself a complete run and libFuzzer's cuts stay
// meaningful. Integers may also come from a list of values the sanitizers care about (the ends
// of the type, zero, one and minus one), picked by one byte, so that a run reaches them without
// guessing eight bytes.

#include <algorithm>
#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

class FuzzInput {
public:
    explicit FuzzInput(std::span<const std::uint8_t> bytes)
        : m_bytes(bytes)
    {
    }

    bool isEmpty() const { return m_bytes.empty(); }

    std::uint8_t byte()
    {
        if (m_bytes.empty()) {
            return 0;
        }
        const std::uint8_t value = m_bytes.front();
        m_bytes = m_bytes.subspan(1);
        return value;
    }

    // The next sizeof(T) bytes, little-endian.
    template <std::integral T> T integer()
    {
        using Unsigned = std::make_unsigned_t<T>;
        Unsigned value = 0;
        for (std::size_t index = 0; index < sizeof(T); ++index) {
            value = static_cast<Unsigned>(value | (Unsigned{byte()} << (8 * index)));
        }
        return static_cast<T>(value);
    }

    // Any value, the ends of the type and its small values far more often than by chance.
    template <std::integral T> T integerFavouringEdges()
    {
        const std::array<T, 7> edges{
            std::numeric_limits<T>::min(),
            std::numeric_limits<T>::max(),
            0,
            1,
            static_cast<T>(-1),
            static_cast<T>(std::numeric_limits<T>::max() - 1),
            static_cast<T>(std::numeric_limits<T>::min() + 1),
        };
        const std::uint8_t choice = byte();
        if (choice < edges.size()) {
            return edges[choice];
        }
        if (choice < 128) {
            // Small values, negative ones among them for signed types.
            return static_cast<T>(static_cast<int>(choice) - 64);
        }
        return integer<T>();
    }

    // Any float, NaN, the infinities and the extremes included.
    float anyFloat() { return std::bit_cast<float>(integer<std::uint32_t>()); }

    // One of the given values, picked by one byte.
    template <typename T, std::size_t count> T oneOf(const std::array<T, count>& values)
    {
        static_assert(count > 0 && count <= 256);
        return values[byte() % count];
    }

    // Up to `maximum` bytes, their count given by the first two.
    std::string_view text(std::size_t maximum)
    {
        const std::size_t wanted = std::min<std::size_t>(integer<std::uint16_t>(), maximum);
        const std::size_t taken = std::min(wanted, m_bytes.size());
        const std::string_view value(reinterpret_cast<const char*>(m_bytes.data()), taken);
        m_bytes = m_bytes.subspan(taken);
        return value;
    }

private:
    std::span<const std::uint8_t> m_bytes;
};
