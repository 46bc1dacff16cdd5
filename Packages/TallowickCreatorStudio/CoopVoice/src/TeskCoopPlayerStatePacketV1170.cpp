/*
 * Packs one player's state into a fixed 48-byte little-endian record and reads it back. The
 * constructor folds the two booleans and the seat into one flags word and shortens the callsign.
 * encodeBinary writes the magic, the sequence number, five floats, the flags and a zero-padded
 * 16-byte callsign field, in that order. decodeBinary reads the same offsets and refuses input
 * that is too short or carries the wrong magic.
 */
#include "TallowickCreatorStudio/CoopVoice/TeskCoopPlayerStatePacketV1170.h"

#include "platform/core/LittleEndian.h"
#include "platform/text/TextForms.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr std::size_t packetBytes = 48;
constexpr std::size_t callsignOffset = 32;
constexpr std::size_t callsignBytes = 16;
constexpr std::size_t callsignCharacters = 16;
// Bit 0 is carrying the core, bit 1 is inside Mercy, and bits 2 to 4 hold the seat code; the
// reader drops any other bit a sender sets.
constexpr std::uint32_t knownFlagBits = 0x1F;

// Clamped before the offset is added, so that no seat number can overflow.
std::uint32_t seatCode(std::int64_t warthogSeat)
{
    // Seat -1 (no seat) becomes 0 and seats 0 to 6 become 1 to 7, which fits the three bits at 2
    // to 4. Seat 3 with the core carried gives flags 0x11, and seat 40 is stored as seat 6.
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(warthogSeat, -1, 6) + 1);
}

} // namespace

TeskCoopPlayerStatePacketV1170::TeskCoopPlayerStatePacketV1170(std::uint32_t seq, glm::vec3 pos,
                                                               float yaw, float voiceRMS,
                                                               bool carryingCore, bool insideMercy,
                                                               std::int64_t warthogSeat,
                                                               std::string_view callsign)
    : seq(seq)
    , posX(pos.x)
    , posY(pos.y)
    , posZ(pos.z)
    , yaw(yaw)
    , voiceRMS(voiceRMS)
    , flags((carryingCore ? 0x1u : 0u) | (insideMercy ? 0x2u : 0u) | (seatCode(warthogSeat) << 2))
    , callsign16(platform::text::firstCharactersWellFormed(callsign, callsignCharacters))
{
}

std::vector<std::uint8_t> TeskCoopPlayerStatePacketV1170::encodeBinary() const
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(packetBytes);
    platform::littleEndian::appendUInt32(bytes, magic);
    platform::littleEndian::appendUInt32(bytes, seq);
    platform::littleEndian::appendFloat32(bytes, posX);
    platform::littleEndian::appendFloat32(bytes, posY);
    platform::littleEndian::appendFloat32(bytes, posZ);
    platform::littleEndian::appendFloat32(bytes, yaw);
    platform::littleEndian::appendFloat32(bytes, voiceRMS);
    platform::littleEndian::appendUInt32(bytes, flags);
    // The callsign is cut to 16 bytes here, which can split a multi-byte character; the reader
    // passes the field through the same well-formed cut again.
    const std::size_t callsignLength = std::min(callsign16.size(), callsignBytes);
    bytes.insert(bytes.end(), callsign16.begin(),
                 callsign16.begin() + static_cast<std::ptrdiff_t>(callsignLength));
    // Zero-fills the rest of the callsign field, so a shorter callsign is zero-terminated and the
    // record is always exactly 48 bytes.
    bytes.resize(packetBytes, 0);
    return bytes;
}

std::optional<TeskCoopPlayerStatePacketV1170>
TeskCoopPlayerStatePacketV1170::decodeBinary(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < packetBytes) {
        return std::nullopt;
    }
    // Bytes after the first 48 are ignored, so longer input still decodes.
    const std::span<const std::uint8_t> packet = bytes.first(packetBytes);
    if (platform::littleEndian::readUInt32(packet, 0) != magic) {
        return std::nullopt;
    }

    TeskCoopPlayerStatePacketV1170 state;
    state.seq = platform::littleEndian::readUInt32(packet, 4);
    state.posX = platform::littleEndian::readFloat32(packet, 8);
    state.posY = platform::littleEndian::readFloat32(packet, 12);
    state.posZ = platform::littleEndian::readFloat32(packet, 16);
    state.yaw = platform::littleEndian::readFloat32(packet, 20);
    state.voiceRMS = platform::littleEndian::readFloat32(packet, 24);
    state.flags = platform::littleEndian::readUInt32(packet, 28) & knownFlagBits;

    const std::span<const std::uint8_t> field = packet.subspan(callsignOffset, callsignBytes);
    // The callsign ends at the first zero byte, or runs the full 16 bytes when there is none; an
    // all-zero field falls back to OPERATOR.
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    const std::string_view callsign(reinterpret_cast<const char*>(field.data()),
                                    static_cast<std::size_t>(end - field.begin()));
    state.callsign16 =
        callsign.empty() ? std::string("OPERATOR")
                         : platform::text::firstCharactersWellFormed(callsign, callsignCharacters);
    return state;
}
