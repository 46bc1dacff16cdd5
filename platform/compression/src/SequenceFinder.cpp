#include "SequenceFinder.h"

#include "LzfseFormat.h"
#include "MatchSearch.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace platform::compression {

namespace {

using Bucket = MatchTable::Bucket;
constexpr std::size_t bucketWidth = MatchTable::bucketWidth;
constexpr std::size_t minimumMatchLength = 4;
// Keeps match lengths far from overflow; longer runs continue as the next match.
constexpr std::size_t maximumMatchLength = std::size_t(1) << 30;
constexpr unsigned smallestHashBits = 8;
// The positions without a match after which the search skips one position more.
constexpr std::size_t skipAfterMisses = 64;
// Of an emitted match with more than longMatchRest positions still to pass, only the last
// rememberedMatchTail are remembered.
constexpr std::size_t longMatchRest = 256;
constexpr std::size_t rememberedMatchTail = 16;
constexpr std::uint64_t stampLimit = MatchTable::stampLimit;
constexpr std::uint64_t keptStamps = MatchTable::keptStamps;
// Below keptStamps, so that a shift keeps every position in reach.
constexpr std::uint32_t largestDistance = std::uint32_t(1) << 30;

// The four slots of a bucket's stamps or prefixes, as one vector.
static_assert(bucketWidth == 4);
using Lanes = std::uint32_t __attribute__((vector_size(16)));

Lanes loadLanes(const std::array<std::uint32_t, bucketWidth>& slots)
{
    Lanes lanes;
    std::memcpy(&lanes, slots.data(), sizeof lanes);
    return lanes;
}

void storeLanes(std::array<std::uint32_t, bucketWidth>& slots, const Lanes& lanes)
{
    std::memcpy(slots.data(), &lanes, sizeof lanes);
}

struct Match {
    std::size_t position = 0;
    std::size_t reference = 0;
    std::size_t length = 0; // 0: none

    std::size_t end() const { return position + length; }
};

class Finder {
public:
    Finder(std::span<const std::uint8_t> source, const SequenceSearch& search, SequenceSink& sink,
           MatchTable& table)
        : m_source(source)
        , m_search(search)
        , m_sink(sink)
        , m_maximumDistance(std::min(search.maximumDistance, largestDistance))
        , m_table(table)
        , m_hashBits(hashBitsFor(source.size(), search.hashBits))
        , m_buckets(table.buckets(m_hashBits))
        , m_stampBase(table.nextStamp())
        , m_firstStamp(table.nextStamp())
        , m_shiftAt(m_firstStamp < stampLimit ? stampLimit - m_firstStamp : 0)
    {
    }

    void run()
    {
        const std::size_t size = m_source.size();
        const std::size_t end = size >= minimumMatchLength ? size - minimumMatchLength + 1 : 0;
        std::size_t misses = 0;
        for (std::size_t position = 0; position < end;) {
            if (position >= m_shiftAt) [[unlikely]] {
                shiftStamps(position);
            }
            // Positions inside an emitted match are only remembered, in a loop of their own.
            if (position < m_literalStart) {
                // Inside a long emitted match only its last positions are remembered: a later
                // match into its middle mostly finds the same bytes nearer its end, and a run of
                // one byte would otherwise cost a table update for every byte of it. Shorter
                // matches keep every position, which the search of text and meshes gains by.
                if (m_literalStart - position > longMatchRest) {
                    position = m_literalStart - rememberedMatchTail;
                }
                for (const std::size_t stop = std::min({m_literalStart, end, m_shiftAt});
                     position < stop; ++position) {
                    const std::uint32_t prefix = format::loadLittle32(m_source.data() + position);
                    remember(m_buckets[hashOf(prefix, m_hashBits)],
                             std::uint32_t(m_stampBase + position), prefix);
                }
                continue;
            }
            const std::uint32_t prefix = format::loadLittle32(m_source.data() + position);
            Bucket& bucket = m_buckets[hashOf(prefix, m_hashBits)];
            const auto stamp = std::uint32_t(m_stampBase + position);
            const Match match = longestMatch(position, stamp, prefix, bucket);
            misses = match.length == 0 ? misses + 1 : 0;
            // Incompressible stretches are searched ever more sparsely, so that they cost little
            // more than a copy; one match found returns to every position. A branch, so that the
            // next position does not wait on this one's search.
            std::size_t skipped = 0;
            if (misses >= skipAfterMisses) [[unlikely]] {
                skipped = misses / skipAfterMisses;
            }
            consider(match);
            remember(bucket, stamp, prefix);
            position += 1 + skipped;
        }
        m_table.setNextStamp(m_stampBase + size);
        if (m_pending.length > 0) {
            emit(m_pending);
        }
        if (m_literalStart < size) {
            m_sink.sequence(size - m_literalStart, 0, 0);
        }
    }

private:
    // A small source gets no more buckets than it has positions, so that its search touches
    // few cache lines.
    static unsigned hashBitsFor(std::size_t size, unsigned largest)
    {
        return std::clamp(unsigned(std::bit_width(size)), std::min(smallestHashBits, largest),
                          largest);
    }

    // The bucket is read and written as two whole vectors: the search of repetitive data reads
    // a bucket again right after writing it, and a store in pieces could not be forwarded to a
    // whole read.
    static void remember(Bucket& bucket, std::uint32_t stamp, std::uint32_t prefix)
    {
        const Lanes stamps = loadLanes(bucket.stamps);
        const Lanes prefixes = loadLanes(bucket.prefixes);
        storeLanes(bucket.stamps, Lanes{stamp, stamps[0], stamps[1], stamps[2]});
        storeLanes(bucket.prefixes, Lanes{prefix, prefixes[0], prefixes[1], prefixes[2]});
    }

    // Moves the stamps down so that the one of position is keptStamps, which all positions in
    // reach of a match keep above 0.
    void shiftStamps(std::size_t position)
    {
        const std::uint64_t shift = m_stampBase + position - keptStamps;
        m_table.shiftStamps(shift);
        m_stampBase -= shift;
        m_firstStamp = m_firstStamp > shift ? m_firstStamp - shift : 1;
        m_shiftAt = position + (stampLimit - keptStamps);
    }

    // A bit for each slot whose position is within reach and starts with prefix, computed on
    // all four slots at once.
    static unsigned candidateSlots(const Bucket& bucket, std::uint32_t stamp, std::uint32_t prefix,
                                   std::uint32_t reach)
    {
        const Lanes selected =
            ((stamp - loadLanes(bucket.stamps)) <= reach) & (loadLanes(bucket.prefixes) == prefix);
        const Lanes bits = selected & Lanes{1, 2, 4, 8};
        return unsigned(bits[0] | bits[1] | bits[2] | bits[3]);
    }

    Match longestMatch(std::size_t position, std::uint32_t stamp, std::uint32_t prefix,
                       const Bucket& bucket) const
    {
        Match best{position, 0, 0};
        const std::size_t limit = std::min(m_source.size() - position, maximumMatchLength);
        // Stamps below the first belong to earlier sources, or to none (0): their distances
        // reach before the source's start.
        const std::uint32_t reach =
            std::min(m_maximumDistance, std::uint32_t(stamp - m_firstStamp));
        const auto compare = [&](std::size_t slot) {
            const std::size_t reference = position - (stamp - bucket.stamps[slot]);
            const std::size_t length =
                minimumMatchLength + commonLength(m_source.data() + reference + minimumMatchLength,
                                                  m_source.data() + position + minimumMatchLength,
                                                  limit - minimumMatchLength);
            if (length > best.length) {
                best = {position, reference, length};
            }
        };
        // The slots worth comparing, found for all four at once. Text mostly has all four,
        // which a fixed walk compares best; repetitive data has a few or none, which a walk over
        // the set bits alone compares without a mispredicted branch a slot.
        const unsigned candidates = candidateSlots(bucket, stamp, prefix, reach);
        if (candidates == (1u << bucketWidth) - 1) {
            for (std::size_t slot = 0; slot < bucketWidth; ++slot) {
                compare(slot);
            }
        } else {
            for (unsigned rest = candidates; rest != 0; rest &= rest - 1) {
                compare(std::size_t(std::countr_zero(rest)));
            }
        }
        if (best.length == 0) {
            return best;
        }
        // Extending backwards over pending literals is cheap and only done for the winner.
        while (best.position > m_literalStart && best.reference > 0 &&
               m_source[best.reference - 1] == m_source[best.position - 1] &&
               best.length < maximumMatchLength) {
            --best.position;
            --best.reference;
            ++best.length;
        }
        return best;
    }

    // One step of lazy matching: a pending match is kept until the next match found shows
    // whether it is better to take it or a longer one overlapping it.
    void consider(const Match& incoming)
    {
        if (incoming.length == 0) {
            if (m_pending.length > 0) {
                emit(m_pending);
                m_pending = Match{};
            }
            return;
        }
        if (incoming.length >= m_search.goodMatchLength) {
            if (m_pending.length > 0 && m_pending.end() <= incoming.position) {
                emit(m_pending);
            }
            emit(incoming);
        } else if (m_pending.length == 0) {
            m_pending = incoming;
            return;
        } else if (m_pending.end() <= incoming.position) {
            emit(m_pending);
            m_pending = incoming;
            return;
        } else if (incoming.length > m_pending.length) {
            emit(incoming);
        } else {
            emit(m_pending);
        }
        m_pending = Match{};
    }

    void emit(const Match& match)
    {
        m_sink.sequence(match.position - m_literalStart, std::uint32_t(match.length),
                        std::uint32_t(match.position - match.reference));
        m_literalStart = match.end();
    }

    std::span<const std::uint8_t> m_source;
    const SequenceSearch& m_search;
    SequenceSink& m_sink;
    std::uint32_t m_maximumDistance;
    MatchTable& m_table;
    unsigned m_hashBits;
    std::span<Bucket> m_buckets;
    // The stamp of a position is m_stampBase + position, modulo 2^64 once stamps were shifted.
    std::uint64_t m_stampBase;
    std::uint64_t m_firstStamp;
    // The position from which stamps would pass stampLimit.
    std::size_t m_shiftAt;
    std::size_t m_literalStart = 0;
    Match m_pending;
};

} // namespace

MatchTable::MatchTable(std::uint64_t firstStamp)
    : m_nextStamp(std::max<std::uint64_t>(firstStamp, 1))
{
}

std::span<MatchTable::Bucket> MatchTable::buckets(unsigned hashBits)
{
    const std::size_t count = std::size_t(1) << hashBits;
    if (m_buckets.size() < count) {
        m_buckets.resize(count, Bucket{});
    }
    return std::span(m_buckets).first(count);
}

void MatchTable::shiftStamps(std::uint64_t shift)
{
    for (Bucket& bucket : m_buckets) {
        for (std::uint32_t& stamp : bucket.stamps) {
            stamp = stamp > shift ? std::uint32_t(stamp - shift) : 0;
        }
    }
}

void findSequences(std::span<const std::uint8_t> source, const SequenceSearch& search,
                   SequenceSink& sink, MatchTable& table)
{
    Finder(source, search, sink, table).run();
}

void findSequences(std::span<const std::uint8_t> source, const SequenceSearch& search,
                   SequenceSink& sink)
{
    thread_local MatchTable table;
    findSequences(source, search, sink, table);
}

} // namespace platform::compression
