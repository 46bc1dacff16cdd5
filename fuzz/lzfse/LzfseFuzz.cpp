// Feeds arbitrary bytes to the LZFSE decoder, once with a large destination and once with a
// small one that the last byte chooses, so that decodes stopping inside a block are covered
// too: it must never touch memory outside its buffers nor report more bytes than the
// destination holds. The same bytes then go through the encoder, whose stream must decode back
// to them exactly.

#include "platform/compression/Lzfse.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

constexpr std::size_t largeCapacity = 64 * 1024;
constexpr std::size_t smallCapacityUnit = 64;

void decodeInto(std::size_t capacity, std::span<const std::uint8_t> input)
{
    std::vector<std::uint8_t> destination(capacity);
    if (platform::compression::lzfseDecodeBuffer(destination, input) > capacity) {
        std::abort();
    }
}

void decodeArbitraryBytes(std::span<const std::uint8_t> input)
{
    if (input.empty()) {
        return;
    }
    decodeInto(largeCapacity, input);
    decodeInto(std::size_t(input.back()) * smallCapacityUnit + 1, input);
}

void roundTrip(std::span<const std::uint8_t> input)
{
    if (input.empty()) {
        return;
    }
    const std::vector<std::uint8_t> stream = platform::compression::lzfseEncode(input);
    const auto decoded = platform::compression::lzfseDecode(stream, input.size());
    if (!decoded || !std::equal(decoded->begin(), decoded->end(), input.begin(), input.end())) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> input(data, size);
    decodeArbitraryBytes(input);
    roundTrip(input);
    return 0;
}
