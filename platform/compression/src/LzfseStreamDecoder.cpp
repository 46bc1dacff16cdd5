/*
 * Decodes a whole LZFSE stream into a fixed destination by walking blocks from the start of
 * source. run reads each block's magic at m_cursor and hands the block to the matching handler.
 * Each handler writes through the shared OutputWindow and advances m_cursor only when its block
 * finished, so the next pass sees the following magic. The LZFSE block decoder is created at the
 * first such block and reused for the rest. A full destination ends the walk with its position,
 * even mid-block; a failure, or a source without an end-of-stream block, returns 0.
 */
#include "LzfseStreamDecoder.h"

#include "LzfseBlockDecoder.h"
#include "LzfseBlockHeader.h"
#include "LzfseFormat.h"
#include "LzvnBlockDecoder.h"
#include "OutputWindow.h"

#include <memory>
#include <optional>

namespace platform::compression {

namespace {

using format::loadLittle32;

class StreamDecoder {
public:
    StreamDecoder(std::span<std::uint8_t> destination, std::span<const std::uint8_t> source)
        : m_output(destination)
        , m_source(source)
    {
    }

    std::size_t run()
    {
        if (m_output.isFull()) {
            return 0;
        }
        while (true) {
            const std::span<const std::uint8_t> rest = m_source.subspan(m_cursor);
            // A source that ends without an end-of-stream magic returns 0, even after bytes were
            // written.
            if (rest.size() < format::magicSize) {
                return 0;
            }
            BlockResult result = BlockResult::failed;
            switch (loadLittle32(rest.data())) {
            case format::endOfStreamMagic:
                return m_output.position();
            case format::uncompressedMagic:
                result = uncompressedBlock(rest);
                break;
            case format::compressedLzvnMagic:
                result = lzvnBlock(rest);
                break;
            case format::compressedV1Magic:
                result = lzfseBlock(rest, readV1BlockHeader(rest));
                break;
            case format::compressedV2Magic:
                result = lzfseBlock(rest, readV2BlockHeader(rest));
                break;
            default:
                return 0;
            }
            if (result == BlockResult::destinationFull) {
                return m_output.position();
            }
            if (result == BlockResult::failed) {
                return 0;
            }
        }
    }

private:
    BlockResult uncompressedBlock(std::span<const std::uint8_t> block)
    {
        if (block.size() < format::uncompressedHeaderSize) {
            return BlockResult::failed;
        }
        const std::uint32_t rawByteCount = loadLittle32(block.data() + 4);
        const std::span<const std::uint8_t> bytes = block.subspan(format::uncompressedHeaderSize);
        // Copies what is present before checking for truncation, so if the window is full
        // afterwards the result is destinationFull even when fewer bytes than stated were present;
        // with 100 stated and 60 present, 60 are copied.
        const std::size_t present = std::min<std::size_t>(rawByteCount, bytes.size());
        m_output.appendLiterals(bytes.first(present));
        if (m_output.isFull()) {
            return BlockResult::destinationFull;
        }
        if (present < rawByteCount) {
            return BlockResult::failed;
        }
        m_cursor += format::uncompressedHeaderSize + rawByteCount;
        return BlockResult::finished;
    }

    BlockResult lzvnBlock(std::span<const std::uint8_t> block)
    {
        if (block.size() < format::lzvnHeaderSize) {
            return BlockResult::failed;
        }
        const std::uint32_t rawByteCount = loadLittle32(block.data() + 4);
        const std::uint32_t payloadSize = loadLittle32(block.data() + 8);
        const std::span<const std::uint8_t> bytes = block.subspan(format::lzvnHeaderSize);
        const std::size_t present = std::min<std::size_t>(payloadSize, bytes.size());
        const BlockResult result =
            decodeLzvnBlock(bytes.first(present), payloadSize, rawByteCount, m_output);
        if (result == BlockResult::finished) {
            // finished requires decodeLzvnBlock's end-of-stream opcode to end exactly at
            // payloadSize within the present bytes, so this advance stays inside source.
            m_cursor += format::lzvnHeaderSize + payloadSize;
        }
        return result;
    }

    // LZFSE blocks are decoded only when the whole block is present.
    BlockResult lzfseBlock(std::span<const std::uint8_t> block,
                           const std::optional<ParsedBlockHeader>& parsed)
    {
        if (!parsed || !isWithinLimits(parsed->header)) {
            return BlockResult::failed;
        }
        const LzfseBlockHeader& header = parsed->header;
        // Summed in 64 bits, since the header size and two 32-bit payload sizes can pass the
        // 32-bit range.
        const std::uint64_t blockSize =
            std::uint64_t(parsed->size) + header.literalPayloadSize + header.lmdPayloadSize;
        if (blockSize > block.size()) {
            return BlockResult::failed;
        }
        if (!m_lzfseDecoder) {
            // make_unique_for_overwrite leaves the decoder default-initialized, so decode must set
            // up any state it reads.
            m_lzfseDecoder = std::make_unique_for_overwrite<LzfseBlockDecoder>();
        }
        const std::span<const std::uint8_t> literalPayload =
            block.subspan(parsed->size, header.literalPayloadSize);
        const std::span<const std::uint8_t> lmdPayload =
            block.subspan(parsed->size + header.literalPayloadSize, header.lmdPayloadSize);
        const BlockResult result =
            m_lzfseDecoder->decode(header, literalPayload, lmdPayload, m_output);
        if (result == BlockResult::finished) {
            m_cursor += std::size_t(blockSize);
        }
        return result;
    }

    OutputWindow m_output;
    std::span<const std::uint8_t> m_source;
    std::size_t m_cursor = 0;
    std::unique_ptr<LzfseBlockDecoder> m_lzfseDecoder;
};

} // namespace

std::size_t decodeLzfseStream(std::span<std::uint8_t> destination,
                              std::span<const std::uint8_t> source)
{
    // Each call builds a fresh decoder over its own destination and source; nothing carries over
    // between calls.
    return StreamDecoder(destination, source).run();
}

} // namespace platform::compression
