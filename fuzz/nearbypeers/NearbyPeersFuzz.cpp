// Feeds arbitrary datagrams to the nearby-peer readers. Whatever a reader accepts must be within
// the wire's limits and must be written back to exactly the bytes it came from, since every
// field has one encoding; a sealed datagram opened under fixed keys may only open when its tag
// checks, and must never open twice.

#include "platform/peers/NearbyWire.h"
#include "platform/peers/SealedChannel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

using namespace platform::peers;

const PeerId sender{1};
const PeerId recipient{2};
const SymmetricKey key{7};

void checkBeacon(std::span<const std::uint8_t> datagram)
{
    const std::optional<Beacon> beacon = readBeacon(datagram);
    if (!beacon) {
        return;
    }
    const std::vector<std::uint8_t> written = writeBeacon(*beacon);
    if (!std::equal(written.begin(), written.end(), datagram.begin(), datagram.end())) {
        std::abort();
    }
}

void checkControl(std::span<const std::uint8_t> datagram)
{
    const std::optional<ControlMessage> message = readControl(datagram);
    if (!message) {
        return;
    }
    const std::vector<std::uint8_t> written = writeControl(*message);
    if (!std::equal(written.begin(), written.end(), datagram.begin(), datagram.end())) {
        std::abort();
    }
    if (message->kind != ControlKind::sealed) {
        return;
    }
    SealedChannel channel(recipient, sender, key, key);
    const OpenedMessage first = channel.open(datagram);
    if (first.status == OpenStatus::opened &&
        (first.payload.size() > maximumPayloadBytes ||
         channel.open(datagram).status != OpenStatus::replayed)) {
        std::abort();
    }
}

// Seals the input as a payload and opens it on the other end: it must come back whole.
void checkSealing(std::span<const std::uint8_t> payload)
{
    SealedChannel out(sender, recipient, key, key);
    SealedChannel in(recipient, sender, key, key);
    const std::vector<std::uint8_t> datagram = out.seal(SealedKind::data, payload);
    if (datagram.empty()) {
        if (!payload.empty() && payload.size() <= maximumPayloadBytes) {
            std::abort();
        }
        return;
    }
    const OpenedMessage opened = in.open(datagram);
    if (opened.status != OpenStatus::opened ||
        !std::equal(opened.payload.begin(), opened.payload.end(), payload.begin(), payload.end())) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> datagram(data, size);
    checkBeacon(datagram);
    checkControl(datagram);
    checkSealing(datagram);
    return 0;
}
