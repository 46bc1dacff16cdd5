// Feeds arbitrary bytes to the LZFSE decoder, once with a large destination and once with a
// small one that the last byte chooses, so that decodes stopping inside a block are covered
// too: it must never touch memory outside its buffers nor report more bytes than the
// destination holds. The encoder's round trip is LzfseRoundTripFuzz.cpp: each encoder call
// sets up about a megabyte of match tables, which would bound this target to its pace.
//
// Both destinations are one buffer allocated once and never cleared: fresh memory costs a page
// fault per page touched, which made a run cost milliseconds. A small destination is the front
// of that buffer with the rest poisoned, so AddressSanitizer still catches a write past it.

#include "platform/compression/Lzfse.h"

#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

namespace {

constexpr std::size_t largeCapacity = 64 * 1024;
constexpr std::size_t smallCapacityUnit = 64;

std::span<std::uint8_t> destinationOf(std::size_t capacity)
{
    static const std::unique_ptr<std::uint8_t[]> buffer =
        std::make_unique_for_overwrite<std::uint8_t[]>(largeCapacity);
    ASAN_UNPOISON_MEMORY_REGION(buffer.get(), capacity);
    ASAN_POISON_MEMORY_REGION(buffer.get() + capacity, largeCapacity - capacity);
    return {buffer.get(), capacity};
}

void decodeInto(std::size_t capacity, std::span<const std::uint8_t> input)
{
    if (platform::compression::lzfseDecodeBuffer(destinationOf(capacity), input) > capacity) {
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> input(data, size);
    decodeArbitraryBytes(input);
    return 0;
}
