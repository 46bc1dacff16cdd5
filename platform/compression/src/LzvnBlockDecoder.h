#pragma once

// Decodes one LZVN block: a byte-oriented sequence of opcodes, each carrying a few literal bytes,
// a match or both, ended by an end-of-stream opcode.

#include "OutputWindow.h"

#include <cstdint>
#include <span>

namespace platform::compression {

// payload is what the source holds of the block's declaredPayloadSize bytes; a shorter one can
// still fill the destination, else the block fails. The block must end exactly at its declared
// payload and raw sizes.
BlockResult decodeLzvnBlock(std::span<const std::uint8_t> payload,
                            std::uint32_t declaredPayloadSize, std::uint32_t rawByteCount,
                            OutputWindow& output);

} // namespace platform::compression
