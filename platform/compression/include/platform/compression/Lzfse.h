#pragma once

// The LZFSE codec that stands in for the platform's compression library. Streams are a
// sequence of blocks ("bvx-" raw, "bvxn" LZVN, "bvx1"/"bvx2" LZFSE) closed by "bvx$", and are
// interchangeable with those of any conforming LZFSE encoder and decoder.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform::compression {

// Like the platform's buffer encoder: writes a complete LZFSE stream (blocks and "bvx$") into
// destination and returns the number of bytes written; 0 when it does not fit or source is
// empty.
std::size_t lzfseEncodeBuffer(std::span<std::uint8_t> destination,
                              std::span<const std::uint8_t> source);

// Like the platform's buffer decoder: writes at most destination.size() bytes, stops with
// success as soon as the destination is full and returns the number of bytes written; 0 on any
// error before that, also on an empty or truncated stream. Whatever the input, it never reads
// or writes outside its buffers.
std::size_t lzfseDecodeBuffer(std::span<std::uint8_t> destination,
                              std::span<const std::uint8_t> source);

// The whole stream for source; empty when source is empty.
std::vector<std::uint8_t> lzfseEncode(std::span<const std::uint8_t> source);

// At most expectedSize decoded bytes (fewer when the stream ends first); nullopt when the
// stream is not valid. An expected size of 0 gives an empty result without reading the stream,
// as the buffer decoder's destination is then full from the start.
std::optional<std::vector<std::uint8_t>> lzfseDecode(std::span<const std::uint8_t> source,
                                                     std::size_t expectedSize);

// The decoded size that the block headers of source state, up to its end-of-stream block,
// read without decoding: for sizing a destination. nullopt when a block is cut short or
// unknown, or states more than its own header and payload could ever decode to. The payloads
// are not checked, so decoding may still fail; a stream that decodes does so to this size.
std::optional<std::uint64_t> lzfseStatedDecodedSize(std::span<const std::uint8_t> source);

} // namespace platform::compression
