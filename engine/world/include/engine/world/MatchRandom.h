#pragma once

// The match generator: one xorshift64* step per number. Every random draw of a match goes
// through it, so two tables that share the state and the order of draws share every roll.

#include <cstdint>

constexpr std::uint64_t nextMatchRandom(std::uint64_t& state)
{
    std::uint64_t x = state;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    state = x;
    return x * 0x2545F4914F6CDD1DULL;
}
