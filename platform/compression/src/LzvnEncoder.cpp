#include "LzvnEncoder.h"

#include "LzfseFormat.h"
#include "MatchSearch.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <limits>

namespace platform::compression {

namespace {

constexpr std::uint32_t maximumDistance = 65535;
constexpr std::uint32_t smallDistanceLimit = 1536;
constexpr std::uint32_t mediumDistanceLimit = 16384;
constexpr std::size_t mediumMaximumMatch = 34;
// The shortest match of the opcodes that carry or repeat a distance; the match-only opcodes
// repeat the previous distance for as little as one byte.
constexpr std::size_t shortestOpcodeMatch = 3;
constexpr std::size_t shortRunLimit = 15; // literal or match lengths of the one-byte opcodes
constexpr std::size_t longRunLimit = 271; // and of the two-byte ones
constexpr std::size_t carriedLiteralLimit = 3;
// The small-, large- and previous-distance opcodes hold shorter matches the more literals they
// carry, since their other bit patterns belong to other opcodes.
constexpr std::array<std::size_t, carriedLiteralLimit + 1> matchLimitWithLiterals = {10, 8, 6, 4};
constexpr std::array<std::uint8_t, 8> endOfStream = {0x06, 0, 0, 0, 0, 0, 0, 0};

// The search follows chains of the earlier positions whose first three bytes hash alike,
// nearest first, for a few links: the inputs are small blocks, which stay in the first-level
// cache.
constexpr std::size_t loadedBytes = 4;
constexpr std::uint32_t hashedBytesMask = 0xffffff;
constexpr unsigned smallestLzvnHashBits = 8;
constexpr unsigned largestHashBits = 14;
constexpr std::size_t searchDepth = 12;
// A match found is written at once unless it is this short: such a match saves a byte or two,
// and the next position may start a better one.
constexpr std::size_t longestDeferredMatch = 3;
// Chain links hold a position plus one; 0 ends a chain.
constexpr std::uint32_t noPosition = 0;

// The bytes of the literal-only or match-only opcodes that carry a run of count.
constexpr std::size_t runOpcodeBytes(std::size_t count)
{
    // Nearly every run fits one opcode; the division is left to the rest.
    if (count <= shortRunLimit) {
        return count == 0 ? 0 : 1;
    }
    if (count <= longRunLimit) {
        return 2;
    }
    const std::size_t rest = count % longRunLimit;
    return 2 * (count / longRunLimit) + (rest == 0 ? 0 : rest <= shortRunLimit ? 1 : 2);
}

// The opcode bytes that literalCount literals waiting for a match are reckoned to cost already:
// a few ride in the match's opcode, more need literal-only opcodes.
constexpr std::size_t pendingLiteralBytes(std::size_t literalCount)
{
    return literalCount <= carriedLiteralLimit ? 0 : runOpcodeBytes(literalCount);
}

enum class MatchOpcode : std::uint8_t {
    previousDistance,
    smallDistance,
    mediumDistance,
    largeDistance
};

// How a match is written after its literals: the literals that ride in the match's opcode (the
// others go before it in literal-only opcodes), that opcode and the part of the match it holds
// (the rest follows in match-only opcodes), and the bytes of all these opcodes. A match at the
// previous distance without carried literals is written in match-only opcodes alone, taken 0.
// Eight bytes, so that a plan is passed around in a register.
struct MatchPlan {
    std::uint8_t carried = 0;
    MatchOpcode opcode = MatchOpcode::previousDistance;
    std::uint16_t taken = 0;
    std::uint32_t bytes = std::numeric_limits<std::uint32_t>::max();
};

constexpr MatchPlan makePlan(std::size_t carried, MatchOpcode opcode, std::size_t taken,
                             std::size_t bytes)
{
    return {std::uint8_t(carried), opcode, std::uint16_t(taken), std::uint32_t(bytes)};
}

// The opcode bytes of carried literals (with those before them in literal-only opcodes) and a
// match of length at a distance other than the previous one, in the cheapest opcode for it.
constexpr MatchPlan planAtNewDistance(std::size_t literalCount, std::size_t carried,
                                      std::uint32_t distance, std::size_t length)
{
    const std::size_t before = runOpcodeBytes(literalCount - carried);
    const std::size_t limit = matchLimitWithLiterals[carried];
    const auto plan = [&](MatchOpcode opcode, std::size_t opcodeBytes, std::size_t most) {
        const std::size_t taken = std::min(length, most);
        return makePlan(carried, opcode, taken,
                        before + opcodeBytes + runOpcodeBytes(length - taken));
    };
    if (distance >= mediumDistanceLimit) {
        return plan(MatchOpcode::largeDistance, 3, limit);
    }
    const MatchPlan medium = plan(MatchOpcode::mediumDistance, 3, mediumMaximumMatch);
    if (distance >= smallDistanceLimit) {
        return medium;
    }
    const MatchPlan small = plan(MatchOpcode::smallDistance, 2, limit);
    // At the same cost one medium-distance opcode decodes faster than a small-distance one
    // followed by a match-only one.
    return small.bytes < medium.bytes ? small : medium;
}

// The cheapest way to write literalCount literals and a match of length at distance, the
// previous distance being previousDistance. A length below shortestOpcodeMatch needs the
// previous distance.
constexpr MatchPlan planMatch(std::size_t literalCount, std::uint32_t distance, std::size_t length,
                              std::uint32_t previousDistance)
{
    // Repeating the previous distance is never dearer than stating it again; without carried
    // literals it takes match-only opcodes alone.
    const bool repeats = distance == previousDistance;
    MatchPlan best = repeats ? makePlan(0, MatchOpcode::previousDistance, 0,
                                        runOpcodeBytes(literalCount) + runOpcodeBytes(length))
                             : planAtNewDistance(literalCount, 0, distance, length);
    const std::size_t mostCarried = std::min(literalCount, carriedLiteralLimit);
    for (std::size_t carried = 1; carried <= mostCarried; ++carried) {
        MatchPlan plan;
        if (!repeats) {
            plan = planAtNewDistance(literalCount, carried, distance, length);
        } else if (length >= shortestOpcodeMatch) {
            const std::size_t taken = std::min(length, matchLimitWithLiterals[carried]);
            plan = makePlan(carried, MatchOpcode::previousDistance, taken,
                            runOpcodeBytes(literalCount - carried) + 1 +
                                runOpcodeBytes(length - taken));
        }
        if (plan.bytes < best.bytes) {
            best = plan;
        }
    }
    return best;
}

// The opcode bytes of planMatch for the common case of a search, up to three waiting literals
// and a short match, by the kind of distance, which is all of the distance that a plan depends
// on.
enum class DistanceKind : std::uint8_t { previous, small, medium, large, count };
constexpr std::size_t tabulatedLength = 64;

constexpr DistanceKind kindOfDistance(std::uint32_t distance, std::uint32_t previousDistance)
{
    if (distance == previousDistance) {
        return DistanceKind::previous;
    }
    if (distance < smallDistanceLimit) {
        return DistanceKind::small;
    }
    return distance < mediumDistanceLimit ? DistanceKind::medium : DistanceKind::large;
}

using OpcodeByteTable =
    std::array<std::array<std::array<std::uint8_t, tabulatedLength>, carriedLiteralLimit + 1>,
               std::size_t(DistanceKind::count)>;

constexpr OpcodeByteTable opcodeByteTable = [] {
    // A distance of each kind, with a previous distance that it equals or not.
    constexpr std::array<std::uint32_t, std::size_t(DistanceKind::count)> distances = {
        1, 1, smallDistanceLimit, mediumDistanceLimit};
    constexpr std::array<std::uint32_t, std::size_t(DistanceKind::count)> previousDistances = {
        1, 0, 0, 0};
    OpcodeByteTable table{};
    for (std::size_t kind = 0; kind < table.size(); ++kind) {
        for (std::size_t literals = 0; literals <= carriedLiteralLimit; ++literals) {
            // Only the previous distance takes matches below the shortest of the opcodes.
            const std::size_t shortest = kind == 0 ? 1 : shortestOpcodeMatch;
            for (std::size_t length = shortest; length < tabulatedLength; ++length) {
                table[kind][literals][length] = std::uint8_t(
                    planMatch(literals, distances[kind], length, previousDistances[kind]).bytes);
            }
        }
    }
    return table;
}();

// The bytes of planMatch(...).bytes, looked up where the table holds them. Carrying literals
// never makes a match's opcodes cheaper, only the literal-only opcodes before it, so a run of
// literals whose opcodes no carrying shortens leaves the match's opcodes as without literals.
constexpr std::size_t opcodeBytes(std::size_t literalCount, std::uint32_t distance,
                                  std::size_t length, std::uint32_t previousDistance)
{
    if (length < tabulatedLength) {
        const auto& byKind =
            opcodeByteTable[std::size_t(kindOfDistance(distance, previousDistance))];
        if (literalCount <= carriedLiteralLimit) {
            return byKind[literalCount][length];
        }
        const std::size_t runBytes = runOpcodeBytes(literalCount);
        if (runOpcodeBytes(literalCount - carriedLiteralLimit) == runBytes) {
            return runBytes + byKind[0][length];
        }
    }
    return planMatch(literalCount, distance, length, previousDistance).bytes;
}

// The look-ups agree with the plans around the run lengths where literal-only opcodes change
// and the match lengths where opcodes do; few enough for any compiler's constant evaluation.
constexpr bool lookUpsMatchPlans()
{
    constexpr std::array<std::size_t, 16> literalCounts = {0,  1,  2,  3,   4,   5,   15,  16,
                                                           17, 18, 19, 270, 271, 272, 273, 274};
    constexpr std::array<std::uint32_t, 4> distances = {1, 2, smallDistanceLimit,
                                                        mediumDistanceLimit};
    for (const std::size_t literalCount : literalCounts) {
        for (const std::uint32_t distance : distances) {
            for (std::size_t length = 1; length < 40; ++length) {
                if (length < shortestOpcodeMatch && distance != 1) {
                    continue;
                }
                if (opcodeBytes(literalCount, distance, length, 1) !=
                    planMatch(literalCount, distance, length, 1).bytes) {
                    return false;
                }
            }
        }
    }
    return true;
}
static_assert(lookUpsMatchPlans());

struct Candidate {
    std::uint32_t distance = 0;
    std::size_t length = 0;
    // The bytes the match saves over leaving its bytes literal; only a gain is taken.
    std::ptrdiff_t savings = 0;
};

// A greedy parse with lazy steps, each match chosen by the bytes it saves once its opcodes are
// paid for, so that a shorter match at a distance of cheaper opcodes, or at the previous
// distance, wins over a longer one that costs more.
class LzvnWriter {
public:
    LzvnWriter(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& output)
        : m_source(source)
        , m_output(output)
        , m_hashBits(std::clamp(unsigned(std::bit_width(source.size())), smallestLzvnHashBits,
                                largestHashBits))
        , m_hashableEnd(source.size() >= loadedBytes ? source.size() - loadedBytes + 1 : 0)
    {
        thread_local std::vector<std::uint32_t> heads;
        thread_local std::vector<std::uint32_t> links;
        heads.assign(std::size_t(1) << m_hashBits, noPosition);
        links.resize(source.size());
        m_heads = heads.data();
        m_links = links.data();
    }

    void run()
    {
        const std::size_t size = m_source.size();
        // A short match is held back for one position, and given up for the match there when
        // that one saves more; one search a position, in one place.
        Candidate deferred;
        std::size_t deferredPosition = 0;
        std::size_t position = 0;
        while (position + loadedBytes <= size) {
            remember(position);
            // The position is searched, then enters its chain, with one hash.
            std::uint32_t& head = m_heads[hashAt(position)];
            const Candidate found = bestMatchAt(position, head);
            m_links[position] = head;
            head = std::uint32_t(position + 1);
            m_remembered = position + 1;
            if (deferred.savings > 0 && found.savings <= deferred.savings) {
                position = writeMatch(deferredPosition, deferred);
                deferred = Candidate{};
            } else if (found.savings > 0 && found.length <= longestDeferredMatch) {
                deferred = found;
                deferredPosition = position++;
            } else if (found.savings > 0) {
                position = writeMatch(position, found);
                deferred = Candidate{};
            } else {
                ++position;
            }
        }
        if (deferred.savings > 0) {
            writeMatch(deferredPosition, deferred);
        }
        writeLiterals(m_source.subspan(m_literalStart));
        format::appendBytes(m_output, endOfStream);
    }

private:
    std::uint32_t hashAt(std::size_t position) const
    {
        return hashOf(format::loadLittle32(m_source.data() + position) & hashedBytesMask,
                      m_hashBits);
    }

    // Enters every position before end that is not yet in its chain.
    void remember(std::size_t end)
    {
        const std::size_t last = std::min(end, m_hashableEnd);
        for (; m_remembered < last; ++m_remembered) {
            std::uint32_t& head = m_heads[hashAt(m_remembered)];
            m_links[m_remembered] = head;
            head = std::uint32_t(m_remembered + 1);
        }
    }

    // The match that saves most at position, whose chain starts at link.
    Candidate bestMatchAt(std::size_t position, std::uint32_t link) const
    {
        const std::uint8_t* const here = m_source.data() + position;
        const std::size_t limit = m_source.size() - position;
        // The matches worth pricing: at the previous distance, then each nearer one that a
        // farther one outdoes in length. A farther match costs at least as much as a nearer
        // one, so only a longer one can save more.
        struct Found {
            std::uint32_t distance;
            std::size_t length;
        };
        std::array<Found, searchDepth + 1> found; // only the first foundCount are set
        std::size_t foundCount = 0;
        if (m_previousDistance != 0 && m_previousDistance <= position) {
            const std::size_t length = commonLength(here - m_previousDistance, here, limit);
            if (length > 0) {
                found[foundCount++] = {m_previousDistance, length};
            }
        }
        std::size_t longest = shortestOpcodeMatch - 1;
        for (std::size_t depth = 0; depth < searchDepth && link != noPosition && longest < limit;
             ++depth) {
            const std::size_t earlier = link - 1;
            link = m_links[earlier];
            const std::size_t distance = position - earlier;
            if (distance > maximumDistance) {
                break;
            }
            const std::uint8_t* const there = m_source.data() + earlier;
            if (there[longest] != here[longest]) {
                continue;
            }
            const std::size_t length = commonLength(there, here, limit);
            if (length > longest) {
                longest = length;
                found[foundCount++] = {std::uint32_t(distance), length};
            }
        }

        const std::size_t literalCount = position - m_literalStart;
        const auto alreadyPaid = std::ptrdiff_t(pendingLiteralBytes(literalCount));
        Candidate best;
        for (std::size_t index = 0; index < foundCount; ++index) {
            const auto [distance, length] = found[index];
            const std::ptrdiff_t savings =
                std::ptrdiff_t(length) -
                std::ptrdiff_t(opcodeBytes(literalCount, distance, length, m_previousDistance)) +
                alreadyPaid;
            if (savings > best.savings) {
                best = {distance, length, savings};
            }
        }
        return best;
    }

    // Writes the literals before position and the match there; the position after the match.
    std::size_t writeMatch(std::size_t position, const Candidate& match)
    {
        const std::size_t literalCount = position - m_literalStart;
        const MatchPlan plan =
            planMatch(literalCount, match.distance, match.length, m_previousDistance);
        const auto literals = m_source.subspan(m_literalStart, literalCount);
        writeLiterals(literals.first(literalCount - plan.carried));
        const std::uint32_t literalBits = std::uint32_t(plan.carried) << 6;
        const auto lengthBits = std::uint32_t(plan.taken - shortestOpcodeMatch) << 3;
        const std::uint32_t distance = match.distance;
        switch (plan.opcode) {
        case MatchOpcode::previousDistance:
            if (plan.taken > 0) {
                m_output.push_back(std::uint8_t(literalBits | lengthBits | 6));
            }
            break;
        case MatchOpcode::smallDistance:
            m_output.push_back(std::uint8_t(literalBits | lengthBits | distance >> 8));
            m_output.push_back(std::uint8_t(distance));
            break;
        case MatchOpcode::mediumDistance: {
            const auto coded = std::uint32_t(plan.taken - shortestOpcodeMatch);
            m_output.push_back(std::uint8_t(0xa0 | plan.carried << 3 | coded >> 2));
            m_output.push_back(std::uint8_t((distance << 2 | (coded & 3)) & 0xff));
            m_output.push_back(std::uint8_t(distance >> 6));
            break;
        }
        case MatchOpcode::largeDistance:
            m_output.push_back(std::uint8_t(literalBits | lengthBits | 7));
            m_output.push_back(std::uint8_t(distance));
            m_output.push_back(std::uint8_t(distance >> 8));
            break;
        }
        format::appendBytes(m_output, literals.last(plan.carried));
        m_previousDistance = distance;
        writeMatchAtPreviousDistance(match.length - plan.taken);
        m_literalStart = position + match.length;
        return m_literalStart;
    }

    void writeLiterals(std::span<const std::uint8_t> literals)
    {
        while (!literals.empty()) {
            const std::size_t count = std::min(literals.size(), longRunLimit);
            if (count > shortRunLimit) {
                m_output.push_back(0xe0);
                m_output.push_back(std::uint8_t(count - shortRunLimit - 1));
            } else {
                m_output.push_back(std::uint8_t(0xe0 | count));
            }
            format::appendBytes(m_output, literals.first(count));
            literals = literals.subspan(count);
        }
    }

    void writeMatchAtPreviousDistance(std::size_t length)
    {
        while (length > 0) {
            const std::size_t count = std::min(length, longRunLimit);
            if (count > shortRunLimit) {
                m_output.push_back(0xf0);
                m_output.push_back(std::uint8_t(count - shortRunLimit - 1));
            } else {
                m_output.push_back(std::uint8_t(0xf0 | count));
            }
            length -= count;
        }
    }

    std::span<const std::uint8_t> m_source;
    std::vector<std::uint8_t>& m_output;
    unsigned m_hashBits;
    // The positions before this one have the bytes that their hash reads.
    std::size_t m_hashableEnd;
    std::uint32_t* m_heads = nullptr;
    std::uint32_t* m_links = nullptr;
    std::size_t m_remembered = 0; // positions before this one are in their chains
    std::size_t m_literalStart = 0;
    std::uint32_t m_previousDistance = 0;
};

} // namespace

void appendLzvnPayload(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& output)
{
    LzvnWriter(source, output).run();
}

} // namespace platform::compression
