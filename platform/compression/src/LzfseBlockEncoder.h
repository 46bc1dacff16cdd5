#pragma once

// Turns sequences into LZFSE blocks ("bvx2"): literal and match lengths and distances are cut
// to what the L, M and D symbols can carry, gathered until a block is full and then entropy
// coded with tables normalised to the block's own statistics. A block that would not be smaller
// than its bytes is stored raw ("bvx-") instead, found out from its statistics before it is
// coded where they leave no doubt; raw blocks in a row merge into one.

#include "LzfseBlockHeader.h"
#include "ScratchBytes.h"
#include "SequenceFinder.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform::compression {

class LzfseBlockEncoder final : public SequenceSink {
private:
    struct Triple {
        std::uint32_t literalLength;
        std::uint32_t matchLength;
        std::uint32_t distance;
    };

    // One triple as coded: its three symbols, and the distance with repeats as 0.
    struct CodedTriple {
        std::uint8_t lSymbol;
        std::uint8_t mSymbol;
        std::uint8_t dSymbol;
        std::uint32_t distance;
    };

public:
    // The working buffers of a block, a few hundred kilobytes, for one encoder at a time: kept
    // from one stream to the next, they cost a stream neither allocation nor page faults.
    struct Buffers {
        std::vector<Triple> triples;
        ScratchBytes literals;
        std::vector<CodedTriple> coded;
        ScratchBytes literalPayload;
        ScratchBytes lmdPayload;
    };

    LzfseBlockEncoder(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& output,
                      Buffers& buffers);

    void sequence(std::size_t literalCount, std::uint32_t matchLength,
                  std::uint32_t distance) override;
    // Writes the last block; the caller adds the end-of-stream block.
    void finish();

private:
    void addTriple(std::uint32_t literalLength, std::uint32_t matchLength, std::uint32_t distance);
    void writeBlock();
    // Fills m_header and the payloads; false, without coding, when the block's statistics show
    // that it would not be smaller than stored raw.
    bool encodeBlock();
    void encodeLiterals();
    void encodeTriples();
    void writeUncompressed(std::span<const std::uint8_t> bytes);

    std::span<const std::uint8_t> m_source;
    std::vector<std::uint8_t>& m_output;
    std::size_t m_blockStart = 0;
    std::size_t m_cursor = 0;
    std::vector<Triple>& m_triples;
    // Sized once; the first m_literalCount are the block's.
    ScratchBytes& m_literals;
    std::size_t m_literalCount = 0;
    std::vector<CodedTriple>& m_coded;
    LzfseBlockHeader m_header;
    ScratchBytes& m_literalPayload;
    ScratchBytes& m_lmdPayload;
    // Where the raw block that ends the output so far starts, if one does.
    std::optional<std::size_t> m_trailingUncompressedBlock;
};

} // namespace platform::compression
