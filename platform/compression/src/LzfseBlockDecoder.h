#pragma once

// Decodes one LZFSE block: first all its literals from four interleaved entropy-coded streams,
// then its L, M, D triples, each copying L literals and then M bytes from D bytes back. A zero
// D repeats the block's previous distance. Matches may reach into earlier blocks.

#include "FiniteStateEntropy.h"
#include "LzfseBlockHeader.h"
#include "OutputWindow.h"

#include <array>
#include <cstdint>
#include <span>

namespace platform::compression {

class LzfseBlockDecoder {
public:
    // header has passed isWithinLimits; the payloads are the block's two, complete.
    BlockResult decode(const LzfseBlockHeader& header, std::span<const std::uint8_t> literalPayload,
                       std::span<const std::uint8_t> lmdPayload, OutputWindow& output);

private:
    bool decodeLiterals(const LzfseBlockHeader& header, std::span<const std::uint8_t> payload);
    BlockResult decodeTriples(const LzfseBlockHeader& header, std::span<const std::uint8_t> payload,
                              OutputWindow& output);

    std::array<fse::SymbolDecoderEntry, format::literalStateCount> m_literalTable;
    std::array<fse::ValueDecoderEntry, format::lStateCount> m_lTable;
    std::array<fse::ValueDecoderEntry, format::mStateCount> m_mTable;
    std::array<fse::ValueDecoderEntry, format::dStateCount> m_dTable;
    std::array<std::uint8_t, format::literalsPerBlock> m_literals;
};

} // namespace platform::compression
