#pragma once

// The match search that both encoders share. It cuts the source into sequences, each a run of
// literal bytes followed by a match (a copy of earlier bytes), with a hash table of the most
// recent positions of every four-byte prefix and a one-step lazy choice between overlapping
// matches. Long stretches without a match are searched ever more sparsely.

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::compression {

class SequenceSink {
public:
    virtual ~SequenceSink() = default;
    // literalCount bytes as they stand, then matchLength bytes copied from distance bytes back.
    // The last sequence of a source has matchLength 0 and distance 0.
    virtual void sequence(std::size_t literalCount, std::uint32_t matchLength,
                          std::uint32_t distance) = 0;
};

struct SequenceSearch {
    std::uint32_t maximumDistance = 0;
    // log2 of the number of hash buckets.
    unsigned hashBits = 14;
    // A match at least this long is taken at once, without looking for a better one.
    std::uint32_t goodMatchLength = 40;
};

void findSequences(std::span<const std::uint8_t> source, const SequenceSearch& search,
                   SequenceSink& sink);

} // namespace platform::compression
