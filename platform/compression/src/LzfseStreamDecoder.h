#pragma once

// Walks the blocks of an LZFSE stream up to its end-of-stream block.

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::compression {

// The buffer decoder's contract: the number of bytes written, which is destination.size() as
// soon as the destination is full; 0 on any error before that.
std::size_t decodeLzfseStream(std::span<std::uint8_t> destination,
                              std::span<const std::uint8_t> source);

} // namespace platform::compression
