// Feeds arbitrary bytes to the LZFSE encoder: whichever block kind it chooses (raw below 8
// bytes, LZVN below 4096, LZFSE from there on), its stream must decode back to them exactly.

#include "platform/compression/Lzfse.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> input(data, size);
    if (input.empty()) {
        return 0;
    }
    const std::vector<std::uint8_t> stream = platform::compression::lzfseEncode(input);
    const auto decoded = platform::compression::lzfseDecode(stream, input.size());
    if (!decoded || !std::equal(decoded->begin(), decoded->end(), input.begin(), input.end())) {
        std::abort();
    }
    return 0;
}
