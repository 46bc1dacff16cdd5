// Sealing and opening of one message a step, each under the next counter as a channel would: a
// short message of 100 bytes and one of 1,200, about a datagram's worth. The rows count
// messages a second.

#include "platform/crypto/SealedChannelCrypto.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using platform::crypto::openWithCounter;
using platform::crypto::sealTagLength;
using platform::crypto::sealWithCounter;
using platform::crypto::SymmetricKey;

// A fixed key is used so that every run seals the same bytes.
constexpr SymmetricKey benchKey{0x42, 0x17, 0x99};
// Opening checks against the same associated data that sealing used.
constexpr std::uint8_t associated[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};

std::size_t messageLength(const benchmark::State& state)
{
    // This is the value given by Arg: 100 or 1200 bytes.
    return static_cast<std::size_t>(state.range(0));
}

void sealMessages(benchmark::State& state)
{
    const std::vector<std::uint8_t> plain(messageLength(state), 0x5a);
    // The sealed output is the message plus the tag.
    std::vector<std::uint8_t> sealed(plain.size() + sealTagLength);
    std::uint64_t counter = 0;
    for (auto _ : state) {
        // The counter advances every step, so no counter is used twice under the key within a row.
        if (!sealWithCounter(benchKey, counter++, associated, plain, sealed)) {
            state.SkipWithError("sealing failed");
            break;
        }
        benchmark::DoNotOptimize(sealed.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void openMessages(benchmark::State& state)
{
    const std::vector<std::uint8_t> plain(messageLength(state), 0x5a);
    // Sixty-four messages are sealed before timing, under counters 0 to 63. The loop opens them in
    // turn with their own counters; for example, iteration 70 opens slot 6.
    std::vector<std::vector<std::uint8_t>> sealedByCounter(64);
    for (std::uint64_t counter = 0; counter < sealedByCounter.size(); ++counter) {
        sealedByCounter[counter].resize(plain.size() + sealTagLength);
        sealWithCounter(benchKey, counter, associated, plain, sealedByCounter[counter]);
    }
    std::vector<std::uint8_t> opened(plain.size());
    std::uint64_t counter = 0;
    for (auto _ : state) {
        const std::uint64_t slot = counter++ % sealedByCounter.size();
        if (!openWithCounter(benchKey, slot, associated, sealedByCounter[slot], opened)) {
            state.SkipWithError("opening failed");
            break;
        }
        benchmark::DoNotOptimize(opened.data());
    }
    // One item per message makes the row report messages per second.
    state.SetItemsProcessed(state.iterations());
}

// Each benchmark runs once per Arg, giving a 100-byte row and a 1,200-byte row.
BENCHMARK(sealMessages)->Arg(100)->Arg(1200);
BENCHMARK(openMessages)->Arg(100)->Arg(1200);

} // namespace
