#pragma once

// Writes sequences as LZVN opcodes, each sequence in the fewest opcode bytes the format offers.

#include <cstdint>
#include <span>
#include <vector>

namespace platform::compression {

// The payload of one LZVN block for source, end-of-stream opcode included.
std::vector<std::uint8_t> encodeLzvnPayload(std::span<const std::uint8_t> source);

} // namespace platform::compression
