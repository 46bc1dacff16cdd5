#pragma once

// Encodes a small block as LZVN opcodes: its own match search picks each match by the bytes it
// saves once its opcodes are paid for, and writes each in the fewest opcode bytes the format
// offers.

#include <cstdint>
#include <span>
#include <vector>

namespace platform::compression {

// Appends the payload of one LZVN block for source, end-of-stream opcode included, to output.
// Meant for blocks of a few kilobytes; source must stay below 4 GiB.
void appendLzvnPayload(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& output);

} // namespace platform::compression
