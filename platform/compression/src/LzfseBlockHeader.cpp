/*
 * Converts LZFSE block headers between bytes and the LzfseBlockHeader record. readV1BlockHeader
 * takes the fixed-layout form field by field. readV2BlockHeader unpacks three little-endian 64-bit
 * words and then the bit-packed frequency tables, and appendV2BlockHeader writes that compact form
 * back. forEachFrequency gives the one order of the L, M, D and literal tables that both readers,
 * v2BlockHeaderSize and the writer walk, so their table positions line up. decodeFrequency and
 * encodeFrequency are the two directions of the same prefix code.
 */
#include "LzfseBlockHeader.h"

#include <numeric>

namespace platform::compression {

namespace {

using format::loadLittle16;
using format::loadLittle32;
using format::loadLittle64;

// Byte offsets of the uncompressed-table header's fields.
namespace v1 {
// Offsets count from the magic at byte 0; the four 16-bit literal states fill bytes 32 to 39, and
// the 360 16-bit frequencies starting at 50 end at byte 770.
constexpr std::size_t rawByteCount = 4;
constexpr std::size_t literalCount = 12;
constexpr std::size_t matchCount = 16;
constexpr std::size_t literalPayloadSize = 20;
constexpr std::size_t lmdPayloadSize = 24;
constexpr std::size_t literalBits = 28;
constexpr std::size_t literalStates = 32;
constexpr std::size_t lmdBits = 40;
constexpr std::size_t lState = 44;
constexpr std::size_t mState = 46;
constexpr std::size_t dState = 48;
constexpr std::size_t frequencies = 50;
} // namespace v1

std::uint32_t field(std::uint64_t word, unsigned offset, unsigned width)
{
    return std::uint32_t((word >> offset) & ((std::uint64_t(1) << width) - 1));
}

// Does no masking, so each value must already fit its field's width or its high bits spill into
// the next field of the word.
std::uint64_t packed(std::uint64_t value, unsigned offset)
{
    return value << offset;
}

// The frequency tables in one sequence, in stream order: L, M, D, literals.
template <typename Header, typename Visit> void forEachFrequency(Header& header, Visit&& visit)
{
    // Any change to this order changes the byte layout of both header forms, since every reader
    // and writer here walks it.
    for (auto& frequency : header.lFrequencies) {
        visit(frequency);
    }
    for (auto& frequency : header.mFrequencies) {
        visit(frequency);
    }
    for (auto& frequency : header.dFrequencies) {
        visit(frequency);
    }
    for (auto& frequency : header.literalFrequencies) {
        visit(frequency);
    }
}

// The prefix code of the compact header, read least significant bit first: "0x" is 0 or 1,
// "01x" 2 or 3, "011xx" 4 to 7, "0111" and 4 more bits 8 to 23, "1111" and 10 more bits 24 to
// 1047. Returns the value and sets bitCount to the code's length.
std::uint32_t decodeFrequency(std::uint32_t bits, unsigned& bitCount)
{
    // Worked example: bits 01011 (11) fail the first two tests and have low three bits 3, so the
    // code is 5 bits long and the value is 4 + ((11 >> 3) & 3) = 5.
    if ((bits & 1) == 0) {
        bitCount = 2;
        return (bits >> 1) & 1;
    }
    if ((bits & 3) == 1) {
        bitCount = 3;
        return 2 + ((bits >> 2) & 1);
    }
    if ((bits & 7) == 3) {
        bitCount = 5;
        return 4 + ((bits >> 3) & 3);
    }
    if ((bits & 15) == 7) {
        bitCount = 8;
        return 8 + ((bits >> 4) & 15);
    }
    bitCount = 14;
    return 24 + ((bits >> 4) & 1023);
}

std::uint32_t encodeFrequency(std::uint32_t value, unsigned& bitCount)
{
    // Inverse of decodeFrequency: 30 becomes 15 | 6 << 4 = 111 in 14 bits, which decodes back to
    // 24 + 6; only 0 to 1047 fit the 10-bit payload.
    if (value < 2) {
        bitCount = 2;
        return value << 1;
    }
    if (value < 4) {
        bitCount = 3;
        return 1 | (value - 2) << 2;
    }
    if (value < 8) {
        bitCount = 5;
        return 3 | (value - 4) << 3;
    }
    if (value < 24) {
        bitCount = 8;
        return 7 | (value - 8) << 4;
    }
    bitCount = 14;
    return 15 | (value - 24) << 4;
}

template <std::size_t count>
bool sumsWithin(const std::array<std::uint16_t, count>& frequencies, std::uint32_t stateCount)
{
    // The 32-bit sum cannot overflow, since 256 frequencies of at most 65535 total well under
    // 2^32.
    return std::accumulate(frequencies.begin(), frequencies.end(), std::uint32_t(0)) <= stateCount;
}

} // namespace

std::optional<ParsedBlockHeader> readV1BlockHeader(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < format::v1HeaderSize) {
        return std::nullopt;
    }
    const std::uint8_t* data = bytes.data();
    ParsedBlockHeader parsed;
    LzfseBlockHeader& header = parsed.header;
    header.rawByteCount = loadLittle32(data + v1::rawByteCount);
    header.literalCount = loadLittle32(data + v1::literalCount);
    header.matchCount = loadLittle32(data + v1::matchCount);
    header.literalPayloadSize = loadLittle32(data + v1::literalPayloadSize);
    header.lmdPayloadSize = loadLittle32(data + v1::lmdPayloadSize);
    header.literalBits = std::int32_t(loadLittle32(data + v1::literalBits));
    for (std::size_t stream = 0; stream < header.literalStates.size(); ++stream) {
        header.literalStates[stream] =
            std::uint16_t(loadLittle16(data + v1::literalStates + 2 * stream));
    }
    header.lmdBits = std::int32_t(loadLittle32(data + v1::lmdBits));
    header.lState = std::uint16_t(loadLittle16(data + v1::lState));
    header.mState = std::uint16_t(loadLittle16(data + v1::mState));
    header.dState = std::uint16_t(loadLittle16(data + v1::dState));
    std::size_t offset = v1::frequencies;
    forEachFrequency(header, [&](std::uint16_t& frequency) {
        frequency = std::uint16_t(loadLittle16(data + offset));
        offset += 2;
    });
    parsed.size = format::v1HeaderSize;
    return parsed;
}

std::optional<ParsedBlockHeader> readV2BlockHeader(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < format::v2FixedHeaderSize) {
        return std::nullopt;
    }
    const std::uint8_t* data = bytes.data();
    // Bytes 0 to 7 hold the magic and the raw byte count; the three packed words follow at 8, 16
    // and 24, all inside the 32 bytes checked above.
    const std::uint64_t word0 = loadLittle64(data + 8);
    const std::uint64_t word1 = loadLittle64(data + 16);
    const std::uint64_t word2 = loadLittle64(data + 24);
    // The low 32 bits of the third word give the whole header's length, tables included; it must
    // cover at least the fixed part and fit within bytes.
    const std::size_t headerSize = field(word2, 0, 32);
    if (headerSize < format::v2FixedHeaderSize || headerSize > bytes.size()) {
        return std::nullopt;
    }

    ParsedBlockHeader parsed;
    parsed.size = headerSize;
    LzfseBlockHeader& header = parsed.header;
    header.rawByteCount = loadLittle32(data + 4);
    header.literalCount = field(word0, 0, 20);
    header.literalPayloadSize = field(word0, 20, 20);
    header.matchCount = field(word0, 40, 20);
    // The 3-bit field stores the count plus 7, so a field value of 5 gives -2 and the range is -7
    // to 0.
    header.literalBits = std::int32_t(field(word0, 60, 3)) - 7;
    for (std::size_t stream = 0; stream < header.literalStates.size(); ++stream) {
        header.literalStates[stream] = std::uint16_t(field(word1, unsigned(10 * stream), 10));
    }
    header.lmdPayloadSize = field(word1, 40, 20);
    header.lmdBits = std::int32_t(field(word1, 60, 3)) - 7;
    header.lState = std::uint16_t(field(word2, 32, 10));
    header.mState = std::uint16_t(field(word2, 42, 10));
    header.dState = std::uint16_t(field(word2, 52, 10));

    // A header without coded tables leaves every frequency at zero.
    if (headerSize == format::v2FixedHeaderSize) {
        return parsed;
    }
    std::size_t cursor = format::v2FixedHeaderSize;
    std::uint32_t accumulator = 0;
    unsigned accumulatorBits = 0;
    bool valid = true;
    forEachFrequency(header, [&](std::uint16_t& frequency) {
        // Refills a whole byte at a time until adding another would pass 32 bits, so at least 25
        // bits are held for the longest 14-bit code unless the header ends first.
        while (cursor < headerSize && accumulatorBits + 8 <= 32) {
            accumulator |= std::uint32_t(data[cursor++]) << accumulatorBits;
            accumulatorBits += 8;
        }
        unsigned bitCount = 0;
        frequency = std::uint16_t(decodeFrequency(accumulator, bitCount));
        // Too few bits left means the tables ran past headerSize; clamping keeps the unsigned
        // accumulatorBits from wrapping, and the failure is reported after the walk.
        if (bitCount > accumulatorBits) {
            valid = false;
            bitCount = accumulatorBits;
        }
        accumulator >>= bitCount;
        accumulatorBits -= bitCount;
    });
    // The tables must end in the header's last byte.
    if (!valid || accumulatorBits >= 8 || cursor != headerSize) {
        return std::nullopt;
    }
    return parsed;
}

bool isWithinLimits(const LzfseBlockHeader& header)
{
    for (const std::uint16_t state : header.literalStates) {
        if (state >= format::literalStateCount) {
            return false;
        }
    }
    return header.literalCount <= format::literalsPerBlock &&
           header.matchCount <= format::matchesPerBlock && header.lState < format::lStateCount &&
           header.mState < format::mStateCount && header.dState < format::dStateCount &&
           sumsWithin(header.lFrequencies, format::lStateCount) &&
           sumsWithin(header.mFrequencies, format::mStateCount) &&
           sumsWithin(header.dFrequencies, format::dStateCount) &&
           sumsWithin(header.literalFrequencies, format::literalStateCount);
}

std::size_t v2BlockHeaderSize(const LzfseBlockHeader& header)
{
    // Example: all-zero tables take 2 bits per entry, 360 × 2 = 720 bits or 90 bytes, so the
    // header is 122 bytes.
    std::size_t tableBits = 0;
    forEachFrequency(header, [&](const std::uint16_t& frequency) {
        unsigned bitCount = 0;
        encodeFrequency(frequency, bitCount);
        tableBits += bitCount;
    });
    return format::v2FixedHeaderSize + (tableBits + 7) / 8;
}

void appendV2BlockHeader(const LzfseBlockHeader& header, std::vector<std::uint8_t>& output)
{
    // Packs codes least significant bit first, matching readV2BlockHeader's refill order; the
    // accumulator holds at most 21 bits, since fewer than 8 remain before each code of at most 14.
    std::vector<std::uint8_t> tables;
    std::uint32_t accumulator = 0;
    unsigned accumulatorBits = 0;
    forEachFrequency(header, [&](const std::uint16_t& frequency) {
        unsigned bitCount = 0;
        accumulator |= encodeFrequency(frequency, bitCount) << accumulatorBits;
        accumulatorBits += bitCount;
        while (accumulatorBits >= 8) {
            tables.push_back(std::uint8_t(accumulator));
            accumulator >>= 8;
            accumulatorBits -= 8;
        }
    });
    if (accumulatorBits > 0) {
        tables.push_back(std::uint8_t(accumulator));
    }

    const std::uint64_t word0 =
        packed(header.literalCount, 0) | packed(header.literalPayloadSize, 20) |
        packed(header.matchCount, 40) | packed(std::uint64_t(header.literalBits + 7), 60);
    std::uint64_t word1 =
        packed(header.lmdPayloadSize, 40) | packed(std::uint64_t(header.lmdBits + 7), 60);
    for (std::size_t stream = 0; stream < header.literalStates.size(); ++stream) {
        word1 |= packed(header.literalStates[stream], unsigned(10 * stream));
    }
    const std::uint64_t word2 = packed(format::v2FixedHeaderSize + tables.size(), 0) |
                                packed(header.lState, 32) | packed(header.mState, 42) |
                                packed(header.dState, 52);
    format::appendLittle32(output, format::compressedV2Magic);
    format::appendLittle32(output, header.rawByteCount);
    format::appendLittle64(output, word0);
    format::appendLittle64(output, word1);
    format::appendLittle64(output, word2);
    format::appendBytes(output, tables);
}

} // namespace platform::compression
