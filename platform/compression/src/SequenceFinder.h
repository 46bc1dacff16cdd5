#pragma once

// The match search that both encoders share. It cuts the source into sequences, each a run of
// literal bytes followed by a match (a copy of earlier bytes), with a hash table of the most
// recent positions of every four-byte prefix and a one-step lazy choice between overlapping
// matches. Long stretches without a match are searched ever more sparsely.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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
    // Distances beyond 2^30 are not searched.
    std::uint32_t maximumDistance = 0;
    // log2 of the number of hash buckets.
    unsigned hashBits = 14;
    // A match at least this long is taken at once, without looking for a better one.
    std::uint32_t goodMatchLength = 40;
};

// The hash table of the search, kept from one source to the next so that a source costs no
// allocation and no clearing. Every position is remembered by a 32-bit stamp that keeps rising
// across sources; stamps below the first one of the current source belong to earlier sources
// and are ignored, and when the stamps near their limit the table is shifted down once.
class MatchTable {
public:
    static constexpr std::size_t bucketWidth = 4;
    // Stamps are shifted down once they reach this limit, keeping those of the last
    // keptStamps positions. The room above the limit takes the stamps that the search passes
    // before it checks again: a skip and the end of the source.
    static constexpr std::uint64_t stampLimit = (std::uint64_t(1) << 32) - (std::uint64_t(1) << 30);
    static constexpr std::uint64_t keptStamps = std::uint64_t(1) << 31;

    // The most recent positions first, with their first four bytes, so that most false
    // candidates are rejected without touching the source. Stamp 0 is an empty slot.
    struct alignas(32) Bucket {
        std::array<std::uint32_t, bucketWidth> stamps;
        std::array<std::uint32_t, bucketWidth> prefixes;
    };

    // firstStamp > 0 is the stamp of the first source's first position.
    explicit MatchTable(std::uint64_t firstStamp = 1);

    // The first 2^hashBits buckets, grown to that many when there are fewer.
    std::span<Bucket> buckets(unsigned hashBits);
    // Lowers every stamp by shift; those that would reach 0 become empty.
    void shiftStamps(std::uint64_t shift);

    // The stamp of the next source's first position: above every stamp in the table.
    std::uint64_t nextStamp() const { return m_nextStamp; }
    void setNextStamp(std::uint64_t stamp) { m_nextStamp = stamp; }

private:
    std::vector<Bucket> m_buckets;
    std::uint64_t m_nextStamp;
};

// Searches with the table of the calling thread, which lives as long as the thread.
void findSequences(std::span<const std::uint8_t> source, const SequenceSearch& search,
                   SequenceSink& sink);
// Searches with the given table; a sink must not search with the same table while called.
void findSequences(std::span<const std::uint8_t> source, const SequenceSearch& search,
                   SequenceSink& sink, MatchTable& table);

} // namespace platform::compression
