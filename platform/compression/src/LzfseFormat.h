#pragma once

// The constants of the LZFSE stream format that its encoders and decoders share: block magics
// and header sizes, the limits of an LZFSE block, the finite-state-entropy table sizes and the
// base values and extra bits of the literal-length (L), match-length (M) and distance (D)
// symbols.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace platform::compression::format {

// Block magics, read as little-endian 32-bit words.
constexpr std::uint32_t endOfStreamMagic = 0x24787662;    // "bvx$"
constexpr std::uint32_t uncompressedMagic = 0x2d787662;   // "bvx-"
constexpr std::uint32_t compressedV1Magic = 0x31787662;   // "bvx1"
constexpr std::uint32_t compressedV2Magic = 0x32787662;   // "bvx2"
constexpr std::uint32_t compressedLzvnMagic = 0x6e787662; // "bvxn"

constexpr std::size_t magicSize = 4;
// Raw blocks are cut so that their sizes stay well inside the header's 32-bit field.
constexpr std::size_t largestUncompressedBlock = std::size_t(1) << 30;
constexpr std::size_t uncompressedHeaderSize = 8;
constexpr std::size_t lzvnHeaderSize = 12;
// The uncompressed-table header, laid out as a naturally aligned record, so two bytes of tail
// padding follow its 770 bytes of fields.
constexpr std::size_t v1HeaderSize = 772;
// Magic, raw size and three packed 64-bit words; the coded frequency tables follow.
constexpr std::size_t v2FixedHeaderSize = 32;

constexpr std::size_t literalSymbolCount = 256;
constexpr std::size_t lSymbolCount = 20;
constexpr std::size_t mSymbolCount = 20;
constexpr std::size_t dSymbolCount = 64;
constexpr std::size_t frequencyCount =
    lSymbolCount + mSymbolCount + dSymbolCount + literalSymbolCount;

constexpr std::uint32_t literalStateCount = 1024;
constexpr std::uint32_t lStateCount = 64;
constexpr std::uint32_t mStateCount = 64;
constexpr std::uint32_t dStateCount = 256;

constexpr std::uint32_t matchesPerBlock = 10000;
constexpr std::uint32_t literalsPerBlock = 4 * matchesPerBlock;
// Literals are coded in four interleaved streams.
constexpr std::uint32_t literalStreamCount = 4;

constexpr std::uint32_t maximumLValue = 315;
constexpr std::uint32_t maximumMValue = 2359;
constexpr std::uint32_t maximumDValue = 262139;

constexpr std::array<std::uint8_t, lSymbolCount> lExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                               0, 0, 0, 0, 0, 0, 2, 3, 5, 8};
constexpr std::array<std::uint32_t, lSymbolCount> lBaseValue = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20, 28, 60};
constexpr std::array<std::uint8_t, mSymbolCount> mExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                               0, 0, 0, 0, 0, 0, 3, 5, 8, 11};
constexpr std::array<std::uint32_t, mSymbolCount> mBaseValue = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 24, 56, 312};
constexpr std::array<std::uint8_t, dSymbolCount> dExtraBits = {
    0,  0,  0,  0,  1,  1,  1,  1,  2,  2,  2,  2,  3,  3,  3,  3,  4,  4,  4,  4,  5,  5,
    5,  5,  6,  6,  6,  6,  7,  7,  7,  7,  8,  8,  8,  8,  9,  9,  9,  9,  10, 10, 10, 10,
    11, 11, 11, 11, 12, 12, 12, 12, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15};
constexpr std::array<std::uint32_t, dSymbolCount> dBaseValue = {
    0,     1,     2,     3,     4,     6,     8,     10,     12,     16,     20,     24,    28,
    36,    44,    52,    60,    76,    92,    108,   124,    156,    188,    220,    252,   316,
    380,   444,   508,   636,   764,   892,   1020,  1276,   1532,   1788,   2044,   2556,  3068,
    3580,  4092,  5116,  6140,  7164,  8188,  10236, 12284,  14332,  16380,  20476,  24572, 28668,
    32764, 40956, 49148, 57340, 65532, 81916, 98300, 114684, 131068, 163836, 196604, 229372};

inline std::uint32_t loadLittle16(const std::uint8_t* bytes)
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8;
}

// One unaligned load each on little-endian machines; the decoders' bit readers refill with them.
inline std::uint32_t loadLittle32(const std::uint8_t* bytes)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::uint32_t value = 0;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    } else {
        return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
               std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24;
    }
}

inline std::uint64_t loadLittle64(const std::uint8_t* bytes)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t value = 0;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    } else {
        return std::uint64_t(loadLittle32(bytes)) | std::uint64_t(loadLittle32(bytes + 4)) << 32;
    }
}

inline void storeLittle64(std::uint8_t* bytes, std::uint64_t value)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bytes, &value, sizeof value);
    } else {
        for (std::size_t index = 0; index < sizeof value; ++index) {
            bytes[index] = std::uint8_t(value >> (8 * index));
        }
    }
}

inline void appendLittle32(std::vector<std::uint8_t>& output, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        output.push_back(std::uint8_t(value >> shift));
    }
}

inline void appendLittle64(std::vector<std::uint8_t>& output, std::uint64_t value)
{
    appendLittle32(output, std::uint32_t(value));
    appendLittle32(output, std::uint32_t(value >> 32));
}

inline void appendBytes(std::vector<std::uint8_t>& output, std::span<const std::uint8_t> bytes)
{
    output.insert(output.end(), bytes.begin(), bytes.end());
}

} // namespace platform::compression::format
