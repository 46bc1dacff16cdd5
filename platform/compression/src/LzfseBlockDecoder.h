#pragma once

// Decodes one LZFSE block: first all its literals from four interleaved entropy-coded streams,
// then its L, M, D triples, each copying L literals and then M bytes from D bytes back. A zero
// D repeats the block's previous distance. Matches may reach into earlier blocks.
//
// Triples are decoded in batches and checked as they are decoded; a batch whose literals and
// bytes fit is then copied with wide copies and no further checks, any other batch one triple at
// a time with exact, clamped copies.

#include "FiniteStateEntropy.h"
#include "LzfseBlockHeader.h"
#include "OutputWindow.h"
#include "WideCopy.h"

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
    struct Triple {
        std::uint32_t literalLength;
        std::uint32_t matchLength;
        std::uint32_t distance;
    };

    struct LiteralDecoder {
        BackwardBitReader reader;
        std::array<std::uint32_t, format::literalStreamCount> states;
    };

    // Where the decoding of a block's triples stands between batches. The states index the
    // combined L, M and D table.
    struct TripleDecoder {
        BackwardBitReader reader;
        std::uint32_t lState;
        std::uint32_t mState;
        std::uint32_t dState;
        std::uint32_t distance;
    };

    // The triples of m_batch, which fill output from start to end.
    struct Batch {
        std::uint32_t count = 0;
        std::uint64_t start = 0;
        std::uint64_t end = 0;

        std::uint64_t byteCount() const { return end - start; }
    };

    static constexpr std::uint32_t triplesPerBatch = 64;
    // Where the M and D tables start in the combined table.
    static constexpr std::uint32_t firstMState = format::lStateCount;
    static constexpr std::uint32_t firstDState = firstMState + format::mStateCount;

    bool decodeLiterals(const LzfseBlockHeader& header, std::span<const std::uint8_t> payload);
    // Decodes the groups of literals from index on; false at an invalid one. Without a check
    // of each read it stops early, with true, where the reader holds too few bits for a group.
    template <fse::ReadCheck check>
    bool appendLiterals(LiteralDecoder& decoder, std::uint32_t literalCount, std::uint32_t& index);
    BlockResult decodeTriples(const LzfseBlockHeader& header, std::span<const std::uint8_t> payload,
                              OutputWindow& output);
    // Fewer than wanted triples when the next one is invalid.
    Batch decodeBatch(TripleDecoder& decoder, std::uint32_t wanted, std::uint64_t position);
    // Adds triples to batch until it holds wanted; false at an invalid one. Without a check of
    // each read it stops early, with true, where the reader holds too few bits for a triple.
    template <fse::ReadCheck check>
    bool appendTriples(TripleDecoder& decoder, std::uint32_t wanted, Batch& batch);
    template <fse::ReadCheck check>
    bool decodeTriple(TripleDecoder& decoder, std::uint32_t& literalLength,
                      std::uint32_t& matchLength, std::uint32_t& distance) const;
    void copyBatchWide(const Batch& batch, std::uint32_t literalCursor, OutputWindow& output) const;
    BlockResult copyBatchExactly(const Batch& batch, std::uint32_t literalCount,
                                 std::uint32_t literalCursor, std::uint64_t blockEnd,
                                 OutputWindow& output) const;

    std::array<fse::SymbolDecoderEntry, format::literalStateCount> m_literalTable;
    // The L, M and D tables in one, so that a single address holds them all.
    std::array<fse::ValueDecoderEntry, firstDState + format::dStateCount> m_lmdTable;
    std::array<Triple, triplesPerBatch> m_batch;
    // Wide literal copies read up to the slack past the block's last literal.
    std::array<std::uint8_t, format::literalsPerBlock + wideCopySlack> m_literals;
};

} // namespace platform::compression
