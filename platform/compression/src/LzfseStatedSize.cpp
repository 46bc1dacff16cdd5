/*
 * Works out a stream's decoded size from its block headers alone, adding each block's stated raw
 * byte count and skipping over its payload. Each block kind bounds how many bytes its payload
 * could decode to. A count beyond that bound, a truncated block, an unknown magic or a missing
 * end-of-stream block gives nullopt.
 */
#include "platform/compression/Lzfse.h"

#include "LzfseBlockHeader.h"
#include "LzfseFormat.h"

namespace platform::compression {

namespace {

using format::loadLittle32;

// No LZVN opcode writes more than 271 bytes, from two payload bytes.
constexpr std::uint64_t mostLzvnBytesPerPayloadByte = 136;

// Both are 64-bit, so a header size plus 32-bit payload sizes, and the running total, cannot
// overflow.
struct StatedBlock {
    std::uint64_t rawByteCount = 0;
    std::uint64_t size = 0; // header and payload
};

std::optional<StatedBlock> uncompressedBlock(std::span<const std::uint8_t> block)
{
    if (block.size() < format::uncompressedHeaderSize) {
        return std::nullopt;
    }
    const std::uint64_t rawByteCount = loadLittle32(block.data() + 4);
    return StatedBlock{rawByteCount, format::uncompressedHeaderSize + rawByteCount};
}

std::optional<StatedBlock> lzvnBlock(std::span<const std::uint8_t> block)
{
    if (block.size() < format::lzvnHeaderSize) {
        return std::nullopt;
    }
    const std::uint64_t rawByteCount = loadLittle32(block.data() + 4);
    const std::uint64_t payloadSize = loadLittle32(block.data() + 8);
    // Example: a 10-byte payload allows at most 1360 raw bytes.
    if (rawByteCount > payloadSize * mostLzvnBytesPerPayloadByte) {
        return std::nullopt;
    }
    return StatedBlock{rawByteCount, format::lzvnHeaderSize + payloadSize};
}

// Every triple writes its literals, all of them together at most the block's literal count,
// and a match of at most the largest M value.
std::optional<StatedBlock> lzfseBlock(const std::optional<ParsedBlockHeader>& parsed)
{
    if (!parsed || !isWithinLimits(parsed->header)) {
        return std::nullopt;
    }
    const LzfseBlockHeader& header = parsed->header;
    // Example: 8 literals and 2 matches allow at most 8 + 2 × 2359 = 4726 raw bytes.
    if (header.rawByteCount >
        header.literalCount + std::uint64_t(header.matchCount) * format::maximumMValue) {
        return std::nullopt;
    }
    return StatedBlock{header.rawByteCount, std::uint64_t(parsed->size) +
                                                header.literalPayloadSize + header.lmdPayloadSize};
}

} // namespace

std::optional<std::uint64_t> lzfseStatedDecodedSize(std::span<const std::uint8_t> source)
{
    std::uint64_t total = 0;
    std::size_t cursor = 0;
    while (source.size() - cursor >= format::magicSize) {
        const std::span<const std::uint8_t> rest = source.subspan(cursor);
        std::optional<StatedBlock> block;
        switch (loadLittle32(rest.data())) {
        case format::endOfStreamMagic:
            return total;
        case format::uncompressedMagic:
            block = uncompressedBlock(rest);
            break;
        case format::compressedLzvnMagic:
            block = lzvnBlock(rest);
            break;
        case format::compressedV1Magic:
            block = lzfseBlock(readV1BlockHeader(rest));
            break;
        case format::compressedV2Magic:
            block = lzfseBlock(readV2BlockHeader(rest));
            break;
        default:
            return std::nullopt;
        }
        // Keeps cursor within source, so source.size() - cursor in the loop test never wraps.
        if (!block || block->size > rest.size()) {
            return std::nullopt;
        }
        total += block->rawByteCount;
        cursor += std::size_t(block->size);
    }
    // Running out of bytes before an end-of-stream magic counts as a malformed stream.
    return std::nullopt;
}

} // namespace platform::compression
