#include "LzfseBlockEncoder.h"

#include "BitStreams.h"
#include "FiniteStateEntropy.h"
#include "LzfseBlockHeader.h"
#include "LzfseFormat.h"

#include <algorithm>
#include <array>
#include <bit>

namespace platform::compression {

namespace {

// The symbol of a value: the last one whose base value it reaches.
template <std::size_t symbolCount, std::size_t valueCount>
constexpr std::array<std::uint8_t, valueCount>
symbolsOfValues(const std::array<std::uint32_t, symbolCount>& baseValues)
{
    std::array<std::uint8_t, valueCount> symbols{};
    std::size_t symbol = 0;
    for (std::size_t value = 0; value < valueCount; ++value) {
        while (symbol + 1 < symbolCount && baseValues[symbol + 1] <= value) {
            ++symbol;
        }
        symbols[value] = std::uint8_t(symbol);
    }
    return symbols;
}

constexpr auto lSymbols =
    symbolsOfValues<format::lSymbolCount, format::maximumLValue + 1>(format::lBaseValue);
constexpr auto mSymbols =
    symbolsOfValues<format::mSymbolCount, format::maximumMValue + 1>(format::mBaseValue);

// Distances 0 to 3 are their own symbols; beyond, symbols go in fours sharing e extra bits,
// with base values 2^(e+2) - 4 + j * 2^e, so the symbol follows from the bit width of d + 4.
constexpr std::uint8_t dSymbolOf(std::uint32_t distance)
{
    if (distance < 4) {
        return std::uint8_t(distance);
    }
    const std::uint32_t shifted = distance + 4;
    const unsigned extraBits = unsigned(std::bit_width(shifted)) - 3;
    return std::uint8_t(4 * extraBits + (shifted >> extraBits) - 4);
}

constexpr bool dSymbolsMatchTheirBaseValues()
{
    for (std::size_t symbol = 0; symbol < format::dSymbolCount; ++symbol) {
        const std::uint32_t last = symbol + 1 < format::dSymbolCount
                                       ? format::dBaseValue[symbol + 1] - 1
                                       : format::maximumDValue;
        if (dSymbolOf(format::dBaseValue[symbol]) != symbol || dSymbolOf(last) != symbol) {
            return false;
        }
    }
    return true;
}
static_assert(dSymbolsMatchTheirBaseValues());

// One triple as coded: its three symbols, and the distance with repeats as 0.
struct CodedTriple {
    std::uint8_t lSymbol;
    std::uint8_t mSymbol;
    std::uint8_t dSymbol;
    std::uint32_t distance;
};

// Writes a value as its symbol, preceded by the extra bits below it so that the decoder reads
// the symbol's state bits first.
void encodeValue(std::uint32_t value, std::uint8_t symbol,
                 std::span<const std::uint32_t> baseValues, std::span<const std::uint8_t> extraBits,
                 const fse::SymbolEncoder& encoder, std::uint32_t& state, BitWriter& writer)
{
    writer.write(value - baseValues[symbol], extraBits[symbol]);
    encoder.encode(state, symbol, writer);
}

template <std::size_t count>
void normalize(const std::array<std::uint32_t, count>& counts, std::uint32_t stateCount,
               std::array<std::uint16_t, count>& frequencies)
{
    fse::normalizeFrequencies(counts, stateCount, frequencies);
}

} // namespace

LzfseBlockEncoder::LzfseBlockEncoder(std::span<const std::uint8_t> source,
                                     std::vector<std::uint8_t>& output)
    : m_source(source)
    , m_output(output)
{
    m_triples.reserve(format::matchesPerBlock);
    m_literals.reserve(format::literalsPerBlock);
}

void LzfseBlockEncoder::sequence(std::size_t literalCount, std::uint32_t matchLength,
                                 std::uint32_t distance)
{
    // Literal runs longer than an L symbol carries go out in triples without a match.
    while (literalCount > format::maximumLValue) {
        addTriple(format::maximumLValue, 0, 0);
        literalCount -= format::maximumLValue;
    }
    std::uint32_t literalLength = std::uint32_t(literalCount);
    while (matchLength > format::maximumMValue) {
        addTriple(literalLength, format::maximumMValue, distance);
        literalLength = 0;
        matchLength -= format::maximumMValue;
    }
    if (literalLength > 0 || matchLength > 0) {
        addTriple(literalLength, matchLength, distance);
    }
}

void LzfseBlockEncoder::finish()
{
    writeBlock();
}

void LzfseBlockEncoder::addTriple(std::uint32_t literalLength, std::uint32_t matchLength,
                                  std::uint32_t distance)
{
    if (m_triples.size() == format::matchesPerBlock ||
        m_literals.size() + literalLength > format::literalsPerBlock) {
        writeBlock();
    }
    const auto literals = m_source.subspan(m_cursor, literalLength);
    m_literals.insert(m_literals.end(), literals.begin(), literals.end());
    m_cursor += std::size_t(literalLength) + matchLength;
    m_triples.push_back({literalLength, matchLength, distance});
}

void LzfseBlockEncoder::writeBlock()
{
    if (m_triples.empty()) {
        return;
    }
    const std::size_t rawByteCount = m_cursor - m_blockStart;
    std::vector<std::uint8_t> block;
    encodeBlock(block);
    if (block.size() < format::uncompressedHeaderSize + rawByteCount) {
        format::appendBytes(m_output, block);
    } else {
        format::appendLittle32(m_output, format::uncompressedMagic);
        format::appendLittle32(m_output, std::uint32_t(rawByteCount));
        format::appendBytes(m_output, m_source.subspan(m_blockStart, rawByteCount));
    }
    m_blockStart = m_cursor;
    m_triples.clear();
    m_literals.clear();
}

void LzfseBlockEncoder::encodeBlock(std::vector<std::uint8_t>& block) const
{
    // Literals go in groups of four; the padding repeats the last literal, which costs least.
    std::vector<std::uint8_t> literals = m_literals;
    while (literals.size() % format::literalStreamCount != 0) {
        literals.push_back(literals.back());
    }

    // Distances as coded: 0 repeats the previous one. A triple without a match repeats it too,
    // or, before any distance, names 1, which every position can reach.
    std::vector<CodedTriple> coded(m_triples.size());
    std::array<std::uint32_t, format::lSymbolCount> lCounts{};
    std::array<std::uint32_t, format::mSymbolCount> mCounts{};
    std::array<std::uint32_t, format::dSymbolCount> dCounts{};
    std::array<std::uint32_t, format::literalSymbolCount> literalCounts{};
    std::uint32_t previousDistance = 0;
    for (std::size_t index = 0; index < m_triples.size(); ++index) {
        const Triple& triple = m_triples[index];
        const std::uint32_t distance = triple.matchLength == 0
                                           ? (previousDistance != 0 ? previousDistance : 1)
                                           : triple.distance;
        const std::uint32_t codedDistance = distance == previousDistance ? 0 : distance;
        previousDistance = distance;
        coded[index] = {lSymbols[triple.literalLength], mSymbols[triple.matchLength],
                        dSymbolOf(codedDistance), codedDistance};
        ++lCounts[coded[index].lSymbol];
        ++mCounts[coded[index].mSymbol];
        ++dCounts[coded[index].dSymbol];
    }
    for (const std::uint8_t literal : literals) {
        ++literalCounts[literal];
    }

    LzfseBlockHeader header;
    header.rawByteCount = std::uint32_t(m_cursor - m_blockStart);
    header.literalCount = std::uint32_t(literals.size());
    header.matchCount = std::uint32_t(m_triples.size());
    normalize(lCounts, format::lStateCount, header.lFrequencies);
    normalize(mCounts, format::mStateCount, header.mFrequencies);
    normalize(dCounts, format::dStateCount, header.dFrequencies);
    normalize(literalCounts, format::literalStateCount, header.literalFrequencies);

    // Both payloads are written from their last symbol back to their first.
    std::vector<std::uint8_t> literalPayload;
    {
        const fse::SymbolEncoder encoder(header.literalFrequencies, format::literalStateCount);
        BitWriter writer(literalPayload);
        std::array<std::uint32_t, format::literalStreamCount> states{};
        for (std::size_t group = literals.size(); group > 0;) {
            group -= format::literalStreamCount;
            for (std::size_t stream = format::literalStreamCount; stream > 0; --stream) {
                encoder.encode(states[stream - 1], literals[group + stream - 1], writer);
            }
            writer.flush();
        }
        header.literalBits = writer.finish();
        std::copy(states.begin(), states.end(), header.literalStates.begin());
    }

    // The decoder keeps a full accumulator only while eight bytes precede what it reads.
    std::vector<std::uint8_t> lmdPayload(8, 0);
    {
        const fse::SymbolEncoder lEncoder(header.lFrequencies, format::lStateCount);
        const fse::SymbolEncoder mEncoder(header.mFrequencies, format::mStateCount);
        const fse::SymbolEncoder dEncoder(header.dFrequencies, format::dStateCount);
        BitWriter writer(lmdPayload);
        std::uint32_t lState = 0;
        std::uint32_t mState = 0;
        std::uint32_t dState = 0;
        for (std::size_t index = m_triples.size(); index > 0;) {
            --index;
            const Triple& triple = m_triples[index];
            encodeValue(coded[index].distance, coded[index].dSymbol, format::dBaseValue,
                        format::dExtraBits, dEncoder, dState, writer);
            encodeValue(triple.matchLength, coded[index].mSymbol, format::mBaseValue,
                        format::mExtraBits, mEncoder, mState, writer);
            encodeValue(triple.literalLength, coded[index].lSymbol, format::lBaseValue,
                        format::lExtraBits, lEncoder, lState, writer);
            writer.flush();
        }
        header.lmdBits = writer.finish();
        header.lState = std::uint16_t(lState);
        header.mState = std::uint16_t(mState);
        header.dState = std::uint16_t(dState);
    }

    header.literalPayloadSize = std::uint32_t(literalPayload.size());
    header.lmdPayloadSize = std::uint32_t(lmdPayload.size());
    appendV2BlockHeader(header, block);
    format::appendBytes(block, literalPayload);
    format::appendBytes(block, lmdPayload);
}

} // namespace platform::compression
