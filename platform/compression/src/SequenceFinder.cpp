#include "SequenceFinder.h"

#include "LzfseFormat.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

namespace platform::compression {

namespace {

constexpr std::size_t bucketWidth = 4;
constexpr std::size_t minimumMatchLength = 4;
// Keeps match lengths far from overflow; longer runs continue as the next match.
constexpr std::size_t maximumMatchLength = std::size_t(1) << 30;
constexpr std::size_t noPosition = std::numeric_limits<std::size_t>::max();
constexpr unsigned smallestHashBits = 8;
// The positions without a match after which the search skips one position more.
constexpr std::size_t skipAfterMisses = 64;

// The most recent positions first, with their first four bytes, so that most false candidates
// are rejected without touching the source.
struct Bucket {
    std::array<std::size_t, bucketWidth> positions;
    std::array<std::uint32_t, bucketWidth> prefixes;
};

struct Match {
    std::size_t position = 0;
    std::size_t reference = 0;
    std::size_t length = 0; // 0: none

    std::size_t end() const { return position + length; }
};

std::uint32_t hashOf(std::uint32_t prefix, unsigned hashBits)
{
    // Knuth's multiplicative hash.
    return (prefix * 2654435761u) >> (32 - hashBits);
}

std::size_t commonLength(const std::uint8_t* first, const std::uint8_t* second, std::size_t limit)
{
    std::size_t length = 0;
    while (length + 8 <= limit) {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, first + length, 8);
        std::memcpy(&b, second + length, 8);
        const std::uint64_t difference = a ^ b;
        if (difference != 0) {
            // On a little-endian machine the lowest differing bit lies in the first differing
            // byte.
            if constexpr (std::endian::native == std::endian::little) {
                return length + std::size_t(std::countr_zero(difference)) / 8;
            }
            break;
        }
        length += 8;
    }
    while (length < limit && first[length] == second[length]) {
        ++length;
    }
    return length;
}

class Finder {
public:
    Finder(std::span<const std::uint8_t> source, const SequenceSearch& search, SequenceSink& sink)
        : m_source(source)
        , m_search(search)
        , m_sink(sink)
        , m_hashBits(hashBitsFor(source.size(), search.hashBits))
        , m_buckets(std::size_t(1) << m_hashBits, emptyBucket())
    {
    }

    void run()
    {
        const std::size_t size = m_source.size();
        std::size_t misses = 0;
        for (std::size_t position = 0; position + minimumMatchLength <= size;) {
            const std::uint32_t prefix = format::loadLittle32(m_source.data() + position);
            Bucket& bucket = m_buckets[hashOf(prefix, m_hashBits)];
            // Positions inside an emitted match are only remembered.
            std::size_t skipped = 0;
            if (position >= m_literalStart) {
                const Match match = longestMatch(position, prefix, bucket);
                misses = match.length == 0 ? misses + 1 : 0;
                // Incompressible stretches are searched ever more sparsely, so that they cost
                // little more than a copy; one match found returns to every position. A branch,
                // so that the next position does not wait on this one's search.
                if (misses >= skipAfterMisses) [[unlikely]] {
                    skipped = misses / skipAfterMisses;
                }
                consider(match);
            }
            remember(bucket, position, prefix);
            position += 1 + skipped;
        }
        if (m_pending.length > 0) {
            emit(m_pending);
        }
        if (m_literalStart < size) {
            m_sink.sequence(size - m_literalStart, 0, 0);
        }
    }

private:
    // A small source gets no more buckets than it has positions: the table is set up for every
    // source and would cost a small one more than its search.
    static unsigned hashBitsFor(std::size_t size, unsigned largest)
    {
        return std::clamp(unsigned(std::bit_width(size)), std::min(smallestHashBits, largest),
                          largest);
    }

    static Bucket emptyBucket()
    {
        Bucket bucket;
        bucket.positions.fill(noPosition);
        bucket.prefixes.fill(0);
        return bucket;
    }

    static void remember(Bucket& bucket, std::size_t position, std::uint32_t prefix)
    {
        for (std::size_t slot = bucketWidth - 1; slot > 0; --slot) {
            bucket.positions[slot] = bucket.positions[slot - 1];
            bucket.prefixes[slot] = bucket.prefixes[slot - 1];
        }
        bucket.positions[0] = position;
        bucket.prefixes[0] = prefix;
    }

    Match longestMatch(std::size_t position, std::uint32_t prefix, const Bucket& bucket) const
    {
        Match best{position, 0, 0};
        const std::size_t limit = std::min(m_source.size() - position, maximumMatchLength);
        for (std::size_t slot = 0; slot < bucketWidth; ++slot) {
            const std::size_t reference = bucket.positions[slot];
            if (reference == noPosition || bucket.prefixes[slot] != prefix ||
                position - reference > m_search.maximumDistance) {
                continue;
            }
            const std::size_t length =
                minimumMatchLength + commonLength(m_source.data() + reference + minimumMatchLength,
                                                  m_source.data() + position + minimumMatchLength,
                                                  limit - minimumMatchLength);
            if (length > best.length) {
                best = {position, reference, length};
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
    unsigned m_hashBits;
    std::vector<Bucket> m_buckets;
    std::size_t m_literalStart = 0;
    Match m_pending;
};

} // namespace

void findSequences(std::span<const std::uint8_t> source, const SequenceSearch& search,
                   SequenceSink& sink)
{
    Finder(source, search, sink).run();
}

} // namespace platform::compression
