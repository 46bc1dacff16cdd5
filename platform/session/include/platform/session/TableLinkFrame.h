#pragma once

// The table link's wire form. Every frame is a 4-byte little-endian length followed by that many
// bytes: one byte of kind, then the payload. Lengths above maxFrameLength are never read into
// memory; such a frame is skipped, and so is an empty one.
//
//   hello    joiner to host, first frame: the pairing code's bytes.
//   session  host to joiner: {"session":N,"activityIdentifier":...,"metadata":{...},
//            "activity":{...}} starts session N, replacing any earlier one.
//   refused  host to joiner: the pairing failed or the table is taken; the host then closes.
//   message  either way: session N as 4 little-endian bytes, then the message's JSON text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::session {

enum class FrameKind : std::uint8_t { hello = 1, session = 2, refused = 3, message = 4 };

inline constexpr std::size_t frameHeaderLength = 4;
inline constexpr std::uint32_t maxFrameLength = 64 * 1024;

// The whole frame, header included; nothing when kind and payload exceed maxFrameLength.
std::optional<std::string> encodeFrame(FrameKind kind, std::string_view payload);
// A message frame's payload: the session number, then the data.
std::string encodeMessagePayload(std::uint32_t sessionNumber, std::string_view data);

std::uint32_t readLittleEndian32(const unsigned char* bytes);

} // namespace platform::session
