#pragma once

// Turns sequences into LZFSE blocks ("bvx2"): literal and match lengths and distances are cut
// to what the L, M and D symbols can carry, gathered until a block is full and then entropy
// coded with tables normalised to the block's own statistics. A block that would not be smaller
// than its bytes is stored raw ("bvx-") instead.

#include "SequenceFinder.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::compression {

class LzfseBlockEncoder final : public SequenceSink {
public:
    LzfseBlockEncoder(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& output);

    void sequence(std::size_t literalCount, std::uint32_t matchLength,
                  std::uint32_t distance) override;
    // Writes the last block; the caller adds the end-of-stream block.
    void finish();

private:
    struct Triple {
        std::uint32_t literalLength;
        std::uint32_t matchLength;
        std::uint32_t distance;
    };

    void addTriple(std::uint32_t literalLength, std::uint32_t matchLength, std::uint32_t distance);
    void writeBlock();
    void encodeBlock(std::vector<std::uint8_t>& block) const;

    std::span<const std::uint8_t> m_source;
    std::vector<std::uint8_t>& m_output;
    std::size_t m_blockStart = 0;
    std::size_t m_cursor = 0;
    std::vector<Triple> m_triples;
    std::vector<std::uint8_t> m_literals;
};

} // namespace platform::compression
