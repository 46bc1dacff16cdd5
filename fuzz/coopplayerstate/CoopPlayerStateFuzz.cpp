// Feeds arbitrary datagrams to the co-op player-state decoder. It must refuse exactly the
// datagrams that are short or carry another magic, and every state it gives must be sound: the
// sequence number and floats exactly as sent, only known flag bits, and a callsign of at most
// 16 characters that is well-formed, free of zero bytes and never empty. Sending that state
// again must give it back unchanged when its callsign fits the field; when the field cuts it, a
// second pass must change nothing more. The bytes after the 48th, which the decoder ignores,
// serve as a callsign typed by a player, with the seat taken from the datagram's start.

#include "TallowickCreatorStudio/CoopVoice/TeskCoopPlayerStatePacketV1170.h"

#include "platform/text/TextForms.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace {

using Packet = TeskCoopPlayerStatePacketV1170;

constexpr std::size_t packetBytes = 48;
constexpr std::size_t flagsOffset = 28;
constexpr std::size_t callsignBytes = 16;
constexpr std::size_t callsignCharacters = 16;
constexpr std::uint32_t knownFlagBits = 0x1F;

std::uint32_t readUInt32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    for (std::size_t index = 0; index < 4; ++index) {
        value |= static_cast<std::uint32_t>(bytes[offset + index]) << (8 * index);
    }
    return value;
}

// Bit for bit, so that a NaN position compares equal to itself.
bool sameState(const Packet& left, const Packet& right)
{
    const auto bits = [](float value) {
        return std::bit_cast<std::uint32_t>(value);
    };
    return left.seq == right.seq && bits(left.posX) == bits(right.posX) &&
           bits(left.posY) == bits(right.posY) && bits(left.posZ) == bits(right.posZ) &&
           bits(left.yaw) == bits(right.yaw) && bits(left.voiceRMS) == bits(right.voiceRMS) &&
           left.flags == right.flags && left.callsign16 == right.callsign16;
}

void checkCallsign(const std::string& callsign)
{
    // Cutting an already cut, well-formed callsign again leaves it as it is.
    if (callsign.empty() || callsign.find('\0') != std::string::npos ||
        platform::text::firstCharactersWellFormed(callsign, callsignCharacters) != callsign) {
        std::abort();
    }
}

void checkState(const Packet& state)
{
    if ((state.flags & ~knownFlagBits) != 0 || state.warthogSeat() < -1 ||
        state.warthogSeat() > 6) {
        std::abort();
    }
    checkCallsign(state.callsign16);
}

// Everything before the callsign goes out exactly as it came in, bar the unknown flag bits.
void checkFieldsAsSent(const Packet& state, std::span<const std::uint8_t> datagram)
{
    const std::vector<std::uint8_t> encoded = state.encodeBinary();
    if (!std::equal(encoded.begin(), encoded.begin() + flagsOffset, datagram.begin()) ||
        readUInt32(encoded, flagsOffset) != (readUInt32(datagram, flagsOffset) & knownFlagBits)) {
        std::abort();
    }
}

std::optional<Packet> resent(const Packet& state)
{
    const std::vector<std::uint8_t> encoded = state.encodeBinary();
    if (encoded.size() != packetBytes) {
        std::abort();
    }
    return Packet::decodeBinary(encoded);
}

void checkResending(const Packet& state)
{
    const std::optional<Packet> once = resent(state);
    if (!once) {
        std::abort();
    }
    checkState(*once);
    if (state.callsign16.size() <= callsignBytes && !sameState(*once, state)) {
        std::abort();
    }
    const std::optional<Packet> twice = resent(*once);
    if (!twice || !sameState(*twice, *once)) {
        std::abort();
    }
}

void decodeArbitraryDatagram(std::span<const std::uint8_t> datagram)
{
    const std::optional<Packet> state = Packet::decodeBinary(datagram);
    const bool wellFramed =
        datagram.size() >= packetBytes && readUInt32(datagram, 0) == Packet::magic;
    if (state.has_value() != wellFramed) {
        std::abort();
    }
    if (!state) {
        return;
    }
    checkState(*state);
    checkFieldsAsSent(*state, datagram);
    checkResending(*state);
}

void constructFromTypedCallsign(std::span<const std::uint8_t> datagram)
{
    if (datagram.size() <= packetBytes) {
        return;
    }
    std::int64_t seat = 0;
    std::memcpy(&seat, datagram.data(), sizeof seat);
    const std::span<const std::uint8_t> typed = datagram.subspan(packetBytes);
    const std::string_view callsign(reinterpret_cast<const char*>(typed.data()), typed.size());
    const Packet state(7, {1.0f, 2.0f, 3.0f}, 0.5f, 0.25f, true, false, seat, callsign);
    if (state.warthogSeat() != std::clamp<std::int64_t>(seat, -1, 6) || !state.carryingCore() ||
        state.insideMercy()) {
        std::abort();
    }
    // A callsign of nothing but zero bytes would read back as the default one.
    if (!state.callsign16.empty() && state.callsign16.find('\0') == std::string::npos) {
        checkCallsign(state.callsign16);
        checkResending(state);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> datagram(data, size);
    decodeArbitraryDatagram(datagram);
    constructFromTypedCallsign(datagram);
    return 0;
}
