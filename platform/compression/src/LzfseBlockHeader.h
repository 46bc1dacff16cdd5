#pragma once

// The header of an LZFSE block, in the uncompressed-table form ("bvx1") and the compact form
// ("bvx2") whose fields are packed into three 64-bit words and whose frequency tables are
// coded with a small fixed prefix code.

#include "LzfseFormat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform::compression {

struct LzfseBlockHeader {
    std::uint32_t rawByteCount = 0;
    // Literal bytes in the block, a multiple of four in streams of conforming encoders.
    std::uint32_t literalCount = 0;
    std::uint32_t matchCount = 0;
    std::uint32_t literalPayloadSize = 0;
    std::uint32_t lmdPayloadSize = 0;
    // Minus the zero padding bits at the top of each payload's last byte.
    std::int32_t literalBits = 0;
    std::int32_t lmdBits = 0;
    // The decoders' initial states: four literal streams, then L, M and D.
    std::array<std::uint16_t, format::literalStreamCount> literalStates{};
    std::uint16_t lState = 0;
    std::uint16_t mState = 0;
    std::uint16_t dState = 0;
    std::array<std::uint16_t, format::lSymbolCount> lFrequencies{};
    std::array<std::uint16_t, format::mSymbolCount> mFrequencies{};
    std::array<std::uint16_t, format::dSymbolCount> dFrequencies{};
    std::array<std::uint16_t, format::literalSymbolCount> literalFrequencies{};
};

struct ParsedBlockHeader {
    LzfseBlockHeader header;
    std::size_t size = 0;
};

// Both read a header from the start of bytes (magic included); nullopt when bytes end first or
// the coded tables are malformed. Neither checks the fields: see isWithinLimits.
std::optional<ParsedBlockHeader> readV1BlockHeader(std::span<const std::uint8_t> bytes);
std::optional<ParsedBlockHeader> readV2BlockHeader(std::span<const std::uint8_t> bytes);

// Whether counts, states, bit counts and frequency sums are within what a decoder can hold.
bool isWithinLimits(const LzfseBlockHeader& header);

// What appendV2BlockHeader writes for header, in bytes.
std::size_t v2BlockHeaderSize(const LzfseBlockHeader& header);
void appendV2BlockHeader(const LzfseBlockHeader& header, std::vector<std::uint8_t>& output);

} // namespace platform::compression
