#pragma once

// Writes sequences as LZVN opcodes, each sequence in the fewest opcode bytes the format offers.

#include <cstdint>
#include <span>
#include <vector>

namespace platform::compression {

// Appends the payload of one LZVN block for source, end-of-stream opcode included, to output.
void appendLzvnPayload(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& output);

} // namespace platform::compression
