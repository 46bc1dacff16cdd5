#pragma once

// The player-state packet every co-op peer sends up to 20 times a second over the session's
// unreliable channel: 48 bytes, little-endian and packed, without a version field. "PCWT", the
// sequence number, position, heading, voice level, the flag word and a callsign of at most 16
// UTF-8 bytes padded with zero bytes.

#include <glm/vec3.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct TeskCoopPlayerStatePacketV1170 {
    static constexpr std::uint32_t magic = 0x54574350;

    // Wraps at 2^32.
    std::uint32_t seq = 0;
    float posX = 0.0f;
    float posY = 0.0f;
    float posZ = 0.0f;
    // Radians.
    float yaw = 0.0f;
    float voiceRMS = 0.0f;
    // Bit 0 carrying the core, bit 1 inside Mercy, bits 2-4 the seat code (seat index + 1, so
    // 0 means no seat). A decoded packet has bits 5-31 clear.
    std::uint32_t flags = 0;
    std::string callsign16;

    // The seat is clamped to -1...6 and the callsign cut to its first 16 user-perceived
    // characters (an ill-formed UTF-8 sequence counts as one U+FFFD).
    TeskCoopPlayerStatePacketV1170(std::uint32_t seq, glm::vec3 pos, float yaw, float voiceRMS,
                                   bool carryingCore, bool insideMercy, std::int64_t warthogSeat,
                                   std::string_view callsign);

    glm::vec3 worldPos() const { return {posX, posY, posZ}; }
    bool carryingCore() const { return (flags & 0x1) != 0; }
    bool insideMercy() const { return (flags & 0x2) != 0; }
    // -1 for no seat, else the seat index 0...6.
    std::int64_t warthogSeat() const { return static_cast<std::int64_t>((flags >> 2) & 0x7) - 1; }

    // Always 48 bytes; the flag word goes out as stored, and a callsign longer than 16 UTF-8
    // bytes is cut at byte 16, even inside a character.
    std::vector<std::uint8_t> encodeBinary() const;
    // Nothing for fewer than 48 bytes or another magic; bytes beyond the 48th are ignored. The
    // callsign ends at the first zero byte, ill-formed UTF-8 becomes U+FFFD and an empty one
    // reads as "OPERATOR".
    static std::optional<TeskCoopPlayerStatePacketV1170>
    decodeBinary(std::span<const std::uint8_t> bytes);

    bool operator==(const TeskCoopPlayerStatePacketV1170&) const = default;

private:
    TeskCoopPlayerStatePacketV1170() = default;
};
