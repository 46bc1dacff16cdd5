#pragma once

// The lzfse command line over the codec:
//     lzfse encode IN OUT
//     lzfse decode IN OUT
// Returns the exit status: 0 on success or after --help (whose usage goes to output), 1 when the
// work failed, 2 for a wrong command line. Messages go to errors.

#include <cstddef>
#include <ostream>
#include <span>
#include <string_view>

// Decoding needs no size in advance: the buffer takes the size that the stream's block headers
// state or else grows, but never beyond this many bytes.
constexpr std::size_t lzfseDecodedSizeCap = std::size_t(1) << 30;

int runLzfse(std::span<const std::string_view> arguments, std::ostream& output,
             std::ostream& errors, std::size_t decodedSizeCap = lzfseDecodedSizeCap);
