#include "LzfseBlockEncoder.h"

#include "BitStreams.h"
#include "FiniteStateEntropy.h"
#include "LzfseBlockHeader.h"
#include "LzfseFormat.h"
#include "WideCopy.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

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

// Coding writes a little more than the estimate (0.1 to 1 percent of it on the test vectors),
// so a block whose estimate exceeds its raw size by this share of it is stored raw uncoded.
constexpr std::size_t estimateMarginShare = 256;

// The zero bytes that open an L, M, D payload.
constexpr std::size_t lmdPayloadPrefix = 8;

} // namespace

LzfseBlockEncoder::LzfseBlockEncoder(std::span<const std::uint8_t> source,
                                     std::vector<std::uint8_t>& output, Buffers& buffers)
    : m_source(source)
    , m_output(output)
    , m_triples(buffers.triples)
    , m_literals(buffers.literals)
    , m_coded(buffers.coded)
    , m_literalPayload(buffers.literalPayload)
    , m_lmdPayload(buffers.lmdPayload)
{
    m_triples.clear();
    m_triples.reserve(format::matchesPerBlock);
    // With room for the padding of the last group and for a whole piece copied past the last
    // literal.
    m_literals.resize(format::literalsPerBlock + format::literalStreamCount + wide::pieceSize);
    m_coded.reserve(format::matchesPerBlock);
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
        m_literalCount + literalLength > format::literalsPerBlock) {
        writeBlock();
    }
    // Most runs of literals are short: one piece copies them where the source has a piece left.
    std::uint8_t* const target = m_literals.data() + m_literalCount;
    const std::uint8_t* const literals = m_source.data() + m_cursor;
    if (literalLength <= wide::pieceSize && m_source.size() - m_cursor >= wide::pieceSize) {
        wide::copyPiece(target, literals);
    } else {
        std::memcpy(target, literals, literalLength);
    }
    m_literalCount += literalLength;
    m_cursor += std::size_t(literalLength) + matchLength;
    m_triples.push_back({literalLength, matchLength, distance});
}

void LzfseBlockEncoder::writeBlock()
{
    if (m_triples.empty()) {
        return;
    }
    const std::span<const std::uint8_t> bytes =
        m_source.subspan(m_blockStart, m_cursor - m_blockStart);
    const std::size_t blockStart = m_output.size();
    bool coded = false;
    if (encodeBlock()) {
        appendV2BlockHeader(m_header, m_output);
        format::appendBytes(m_output, m_literalPayload);
        format::appendBytes(m_output, m_lmdPayload);
        coded = m_output.size() - blockStart < format::uncompressedHeaderSize + bytes.size();
        if (!coded) {
            m_output.resize(blockStart);
        }
    }
    if (coded) {
        m_trailingUncompressedBlock.reset();
    } else {
        writeUncompressed(bytes);
    }
    m_blockStart = m_cursor;
    m_triples.clear();
    m_literalCount = 0;
}

void LzfseBlockEncoder::writeUncompressed(std::span<const std::uint8_t> bytes)
{
    if (m_trailingUncompressedBlock) {
        std::uint8_t* const sizeField = m_output.data() + *m_trailingUncompressedBlock + 4;
        const std::size_t merged = format::loadLittle32(sizeField) + bytes.size();
        if (merged <= format::largestUncompressedBlock) {
            for (int index = 0; index < 4; ++index) {
                sizeField[index] = std::uint8_t(merged >> (8 * index));
            }
            format::appendBytes(m_output, bytes);
            return;
        }
    }
    m_trailingUncompressedBlock = m_output.size();
    format::appendLittle32(m_output, format::uncompressedMagic);
    format::appendLittle32(m_output, std::uint32_t(bytes.size()));
    format::appendBytes(m_output, bytes);
}

bool LzfseBlockEncoder::encodeBlock()
{
    // Literals go in groups of four; the padding repeats the last literal, which costs least.
    while (m_literalCount % format::literalStreamCount != 0) {
        m_literals[m_literalCount] = m_literals[m_literalCount - 1];
        ++m_literalCount;
    }

    // Distances as coded: 0 repeats the previous one. A triple without a match repeats it too,
    // or, before any distance, names 1, which every position can reach.
    m_coded.resize(m_triples.size());
    std::array<std::uint32_t, format::lSymbolCount> lCounts{};
    std::array<std::uint32_t, format::mSymbolCount> mCounts{};
    std::array<std::uint32_t, format::dSymbolCount> dCounts{};
    std::array<std::uint32_t, format::literalSymbolCount> literalCounts{};
    std::uint64_t extraBits = 0;
    std::uint32_t previousDistance = 0;
    for (std::size_t index = 0; index < m_triples.size(); ++index) {
        const Triple& triple = m_triples[index];
        const std::uint32_t distance = triple.matchLength == 0
                                           ? (previousDistance != 0 ? previousDistance : 1)
                                           : triple.distance;
        const std::uint32_t codedDistance = distance == previousDistance ? 0 : distance;
        previousDistance = distance;
        const CodedTriple coded = {lSymbols[triple.literalLength], mSymbols[triple.matchLength],
                                   dSymbolOf(codedDistance), codedDistance};
        m_coded[index] = coded;
        ++lCounts[coded.lSymbol];
        ++mCounts[coded.mSymbol];
        ++dCounts[coded.dSymbol];
        extraBits += format::lExtraBits[coded.lSymbol] + format::mExtraBits[coded.mSymbol] +
                     format::dExtraBits[coded.dSymbol];
    }
    for (const std::uint8_t literal : std::span(m_literals).first(m_literalCount)) {
        ++literalCounts[literal];
    }

    m_header = LzfseBlockHeader{};
    m_header.rawByteCount = std::uint32_t(m_cursor - m_blockStart);
    m_header.literalCount = std::uint32_t(m_literalCount);
    m_header.matchCount = std::uint32_t(m_triples.size());
    normalize(lCounts, format::lStateCount, m_header.lFrequencies);
    normalize(mCounts, format::mStateCount, m_header.mFrequencies);
    normalize(dCounts, format::dStateCount, m_header.dFrequencies);
    normalize(literalCounts, format::literalStateCount, m_header.literalFrequencies);

    const double estimatedBits =
        double(extraBits) +
        fse::estimatedBits(lCounts, m_header.lFrequencies, format::lStateCount) +
        fse::estimatedBits(mCounts, m_header.mFrequencies, format::mStateCount) +
        fse::estimatedBits(dCounts, m_header.dFrequencies, format::dStateCount) +
        fse::estimatedBits(literalCounts, m_header.literalFrequencies, format::literalStateCount);
    const std::size_t uncompressedSize = format::uncompressedHeaderSize + m_header.rawByteCount;
    if (double(v2BlockHeaderSize(m_header) + lmdPayloadPrefix) + estimatedBits / 8 >
        double(uncompressedSize + uncompressedSize / estimateMarginShare)) {
        return false;
    }
    encodeLiterals();
    encodeTriples();
    return true;
}

// Both payloads are written from their last symbol back to their first.
void LzfseBlockEncoder::encodeLiterals()
{
    m_literalPayload.clear();
    const fse::SymbolEncoder encoder(m_header.literalFrequencies, format::literalStateCount);
    // One flush for every four literals.
    BitWriter writer(m_literalPayload, m_literalCount / format::literalStreamCount);
    std::array<std::uint32_t, format::literalStreamCount> states{};
    for (std::size_t group = m_literalCount; group > 0;) {
        group -= format::literalStreamCount;
        for (std::size_t stream = format::literalStreamCount; stream > 0; --stream) {
            encoder.encode(states[stream - 1], m_literals[group + stream - 1], writer);
        }
        writer.flush();
    }
    m_header.literalBits = writer.finish();
    std::copy(states.begin(), states.end(), m_header.literalStates.begin());
    m_header.literalPayloadSize = std::uint32_t(m_literalPayload.size());
}

void LzfseBlockEncoder::encodeTriples()
{
    // The decoder keeps a full accumulator only while eight bytes precede what it reads.
    m_lmdPayload.assign(lmdPayloadPrefix, 0);
    const fse::SymbolEncoder lEncoder(m_header.lFrequencies, format::lStateCount);
    const fse::SymbolEncoder mEncoder(m_header.mFrequencies, format::mStateCount);
    const fse::SymbolEncoder dEncoder(m_header.dFrequencies, format::dStateCount);
    BitWriter writer(m_lmdPayload, m_triples.size());
    std::uint32_t lState = 0;
    std::uint32_t mState = 0;
    std::uint32_t dState = 0;
    for (std::size_t index = m_triples.size(); index > 0;) {
        --index;
        const Triple& triple = m_triples[index];
        const CodedTriple& coded = m_coded[index];
        encodeValue(coded.distance, coded.dSymbol, format::dBaseValue, format::dExtraBits, dEncoder,
                    dState, writer);
        encodeValue(triple.matchLength, coded.mSymbol, format::mBaseValue, format::mExtraBits,
                    mEncoder, mState, writer);
        encodeValue(triple.literalLength, coded.lSymbol, format::lBaseValue, format::lExtraBits,
                    lEncoder, lState, writer);
        writer.flush();
    }
    m_header.lmdBits = writer.finish();
    m_header.lState = std::uint16_t(lState);
    m_header.mState = std::uint16_t(mState);
    m_header.dState = std::uint16_t(dState);
    m_header.lmdPayloadSize = std::uint32_t(m_lmdPayload.size());
}

} // namespace platform::compression
