#pragma once

// The table link's wire form. Every frame is a 4-byte little-endian length followed by that many
// bytes: one byte of kind, then the payload. Lengths above maxFrameLength are never read into
// memory; such a frame is skipped, and so is an empty one.
//
//   keyShare  host to joiner, first frame: the host's key share (TableLinkSeal.h).
//   hello     joiner to host, first frame: the joiner's key share and its first sealed frame.
//   refused   host to joiner, in the clear: the pairing failed or the table is taken; the host
//             then closes.
//   sealed    either way once paired: one of the frames below, encrypted (TableLinkSeal.h).
//   session   inside sealed, host to joiner: {"session":N,"activityIdentifier":...,
//             "metadata":{...},"activity":{...}} starts session N, replacing any earlier one.
//   message   inside sealed, either way: session N as 4 little-endian bytes, then the message's
//             JSON text.
//   keepAlive inside sealed, either way, empty: sent by a table that has sent nothing else for
//             a while, so that the other table can tell a quiet partner from one that is gone.
//
// The decoders work on bytes alone, so that whatever carries the frames hands them what it has
// read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform::session {

// Kinds outside this list arrive too and are dropped by whoever reads them.
enum class FrameKind : std::uint8_t {
    hello = 1,
    session = 2,
    refused = 3,
    message = 4,
    keyShare = 5,
    sealed = 6,
    keepAlive = 7,
};

inline constexpr std::size_t frameHeaderLength = 4;
inline constexpr std::uint32_t maxFrameLength = 64 * 1024;

struct Frame {
    FrameKind kind = FrameKind::hello;
    std::string payload;

    friend bool operator==(const Frame&, const Frame&) = default;
};

// What a header says of the bytes after it.
enum class FrameBody { empty, readable, oversize };

struct FrameHeader {
    FrameBody body = FrameBody::empty;
    // The bytes that follow the header: the kind and the payload, or what is to be skipped.
    std::uint32_t length = 0;
};

// The whole frame, header included; nothing when kind and payload exceed maxFrameLength.
std::optional<std::string> encodeFrame(FrameKind kind, std::string_view payload);
FrameHeader decodeFrameHeader(std::span<const unsigned char, frameHeaderLength> header);
// The body of a readable frame; nothing when it is empty, which no readable header announces.
std::optional<Frame> decodeFrameBody(std::string_view body);

struct MessagePayload {
    std::uint32_t sessionNumber = 0;
    // Points into the payload it was decoded from.
    std::string_view data;
};

// A message frame's payload: the session number, then the data.
std::string encodeMessagePayload(std::uint32_t sessionNumber, std::string_view data);
// Nothing when the payload is too short to hold a session number.
std::optional<MessagePayload> decodeMessagePayload(std::string_view payload);

std::uint32_t readLittleEndian32(const unsigned char* bytes);

} // namespace platform::session
