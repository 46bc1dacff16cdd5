#include "LzvnEncoder.h"

#include "LzfseFormat.h"
#include "SequenceFinder.h"

#include <algorithm>
#include <array>

namespace platform::compression {

namespace {

constexpr std::uint32_t maximumDistance = 65535;
constexpr std::uint32_t smallDistanceLimit = 1536;
constexpr std::uint32_t mediumDistanceLimit = 16384;
constexpr std::uint32_t mediumMaximumMatch = 34;
constexpr std::uint32_t shortRunLimit = 15; // literal or match lengths of the one-byte opcodes
constexpr std::uint32_t longRunLimit = 271; // and of the two-byte ones
constexpr std::uint32_t carriedLiteralLimit = 3;
// The small-, large- and previous-distance opcodes hold shorter matches the more literals they
// carry, since their other bit patterns belong to other opcodes.
constexpr std::array<std::uint32_t, 4> matchLimitWithLiterals = {10, 8, 6, 4};
constexpr std::array<std::uint8_t, 8> endOfStream = {0x06, 0, 0, 0, 0, 0, 0, 0};

class LzvnWriter final : public SequenceSink {
public:
    LzvnWriter(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& output)
        : m_source(source)
        , m_output(output)
    {
    }

    void sequence(std::size_t literalCount, std::uint32_t matchLength,
                  std::uint32_t distance) override
    {
        const auto literals = m_source.subspan(m_cursor, literalCount);
        m_cursor += literalCount + matchLength;
        if (matchLength == 0) {
            writeLiterals(literals);
            return;
        }
        // Up to three literals ride in the match opcode; longer runs need a literal opcode, which
        // then takes them all so that the match opcode can hold a longer match.
        const std::size_t carried = literals.size() <= carriedLiteralLimit ? literals.size() : 0;
        writeLiterals(literals.first(literals.size() - carried));
        const auto carriedLiterals = literals.last(carried);
        const std::uint32_t literalBits = std::uint32_t(carried) << 6;
        const std::uint32_t limit = matchLimitWithLiterals[carried];

        std::uint32_t taken = 0;
        if (distance == m_previousDistance) {
            if (carried > 0) {
                taken = std::min(matchLength, limit);
                m_output.push_back(std::uint8_t(literalBits | (taken - 3) << 3 | 6));
            }
        } else if (distance < smallDistanceLimit && matchLength <= limit) {
            taken = matchLength;
            m_output.push_back(std::uint8_t(literalBits | (taken - 3) << 3 | distance >> 8));
            m_output.push_back(std::uint8_t(distance));
        } else if (distance < mediumDistanceLimit) {
            taken = std::min(matchLength, mediumMaximumMatch);
            const std::uint32_t coded = taken - 3;
            m_output.push_back(std::uint8_t(0xa0 | carried << 3 | coded >> 2));
            m_output.push_back(std::uint8_t((distance << 2 | (coded & 3)) & 0xff));
            m_output.push_back(std::uint8_t(distance >> 6));
        } else {
            taken = std::min(matchLength, limit);
            m_output.push_back(std::uint8_t(literalBits | (taken - 3) << 3 | 7));
            m_output.push_back(std::uint8_t(distance));
            m_output.push_back(std::uint8_t(distance >> 8));
        }
        format::appendBytes(m_output, carriedLiterals);
        m_previousDistance = distance;
        writeMatchAtPreviousDistance(matchLength - taken);
    }

private:
    void writeLiterals(std::span<const std::uint8_t> literals)
    {
        while (!literals.empty()) {
            const std::size_t count = std::min<std::size_t>(literals.size(), longRunLimit);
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

    void writeMatchAtPreviousDistance(std::uint32_t length)
    {
        while (length > 0) {
            const std::uint32_t count = std::min(length, longRunLimit);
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
    std::size_t m_cursor = 0;
    std::uint32_t m_previousDistance = 0;
};

} // namespace

void appendLzvnPayload(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& output)
{
    LzvnWriter writer(source, output);
    const SequenceSearch search{maximumDistance, 12, 40};
    findSequences(source, search, writer);
    format::appendBytes(output, endOfStream);
}

} // namespace platform::compression
