/*
 * Encodes a source as raw blocks, one LZVN block or LZFSE blocks, chosen by size, and passes
 * decoding to the stream decoder. Larger sources go through the sequence finder into LZFSE blocks
 * and mid-sized ones into LZVN. Any result that is empty or larger than a single raw block falls
 * back to raw blocks. The buffer and vector entry points share encodeStream and decodeLzfseStream.
 */
#include "platform/compression/Lzfse.h"

#include "LzfseBlockEncoder.h"
#include "LzfseFormat.h"
#include "LzfseStreamDecoder.h"
#include "LzvnEncoder.h"
#include "SequenceFinder.h"

#include <algorithm>
#include <cstring>

namespace platform::compression {

namespace {

// Below this size LZVN compresses better than LZFSE, whose tables cost more than they save.
constexpr std::size_t lzvnThreshold = 4096;
// Below this size nothing is compressed.
constexpr std::size_t compressionThreshold = 8;

std::vector<std::uint8_t> uncompressedStream(std::span<const std::uint8_t> source)
{
    std::vector<std::uint8_t> stream;
    // Twelve bytes are one block's two 32-bit header fields and the end marker.
    stream.reserve(source.size() + 12);
    for (std::size_t offset = 0; offset < source.size();
         offset += format::largestUncompressedBlock) {
        const auto block = source.subspan(
            offset, std::min(format::largestUncompressedBlock, source.size() - offset));
        format::appendLittle32(stream, format::uncompressedMagic);
        format::appendLittle32(stream, std::uint32_t(block.size()));
        format::appendBytes(stream, block);
    }
    format::appendLittle32(stream, format::endOfStreamMagic);
    return stream;
}

std::vector<std::uint8_t> lzvnStream(std::span<const std::uint8_t> source)
{
    std::vector<std::uint8_t> stream;
    stream.reserve(format::lzvnHeaderSize + source.size() + format::magicSize);
    format::appendLittle32(stream, format::compressedLzvnMagic);
    format::appendLittle32(stream, std::uint32_t(source.size()));
    format::appendLittle32(stream, 0); // the payload size, known once it is written
    appendLzvnPayload(source, stream);
    const std::size_t payloadSize = stream.size() - format::lzvnHeaderSize;
    // A payload no smaller than the source gains nothing, and the empty result makes encodeStream
    // store the source raw.
    if (payloadSize >= source.size()) {
        return {};
    }
    for (std::size_t index = 0; index < 4; ++index) {
        // Writes the payload size, little-endian, into header bytes 8 to 11, where the placeholder
        // was.
        stream[8 + index] = std::uint8_t(payloadSize >> (8 * index));
    }
    format::appendLittle32(stream, format::endOfStreamMagic);
    return stream;
}

// Reserves room for the stream as if stored raw, which is the most a stream keeps: the block
// encoder stores incompressible blocks raw as it meets them, so none is coded twice.
std::vector<std::uint8_t> lzfseStream(std::span<const std::uint8_t> source)
{
    std::vector<std::uint8_t> stream;
    stream.reserve(source.size() + format::uncompressedHeaderSize + format::magicSize);
    // Kept per thread, so repeated encodes on one thread reuse the working storage and threads
    // never share it.
    thread_local LzfseBlockEncoder::Buffers buffers;
    LzfseBlockEncoder encoder(source, stream, buffers);
    findSequences(source, SequenceSearch{format::maximumDValue, 14, 40}, encoder);
    // Codes what the sequence finder left pending, before the end marker goes on.
    encoder.finish();
    format::appendLittle32(stream, format::endOfStreamMagic);
    return stream;
}

std::vector<std::uint8_t> encodeStream(std::span<const std::uint8_t> source)
{
    if (source.empty()) {
        return {};
    }
    std::vector<std::uint8_t> stream;
    if (source.size() >= lzvnThreshold) {
        stream = lzfseStream(source);
    } else if (source.size() >= compressionThreshold) {
        stream = lzvnStream(source);
    }
    if (stream.empty() ||
        stream.size() > source.size() + format::uncompressedHeaderSize + format::magicSize) {
        return uncompressedStream(source);
    }
    return stream;
}

} // namespace

std::size_t lzfseEncodeBuffer(std::span<std::uint8_t> destination,
                              std::span<const std::uint8_t> source)
{
    const std::vector<std::uint8_t> stream = encodeStream(source);
    // The whole stream is built first, so a destination that is too small receives nothing.
    if (stream.empty() || stream.size() > destination.size()) {
        return 0;
    }
    std::memcpy(destination.data(), stream.data(), stream.size());
    return stream.size();
}

std::size_t lzfseDecodeBuffer(std::span<std::uint8_t> destination,
                              std::span<const std::uint8_t> source)
{
    return decodeLzfseStream(destination, source);
}

std::vector<std::uint8_t> lzfseEncode(std::span<const std::uint8_t> source)
{
    return encodeStream(source);
}

std::optional<std::vector<std::uint8_t>> lzfseDecode(std::span<const std::uint8_t> source,
                                                     std::size_t expectedSize)
{
    std::vector<std::uint8_t> decoded(expectedSize);
    // Returns before the stream is read. For a non-zero size, a written count of 0 can only mean
    // failure.
    if (expectedSize == 0) {
        return decoded;
    }
    const std::size_t written = decodeLzfseStream(decoded, source);
    if (written == 0) {
        return std::nullopt;
    }
    // Shrinks the result when the stream ends before expectedSize bytes.
    decoded.resize(written);
    return decoded;
}

} // namespace platform::compression
