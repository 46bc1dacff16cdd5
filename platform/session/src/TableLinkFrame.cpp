/*
 * Splits a byte stream into frames and packs session messages. Each frame is a four-byte
 * little-endian length, then one kind byte, then the payload, and the length counts the kind byte
 * with the payload. encodeFrame writes frames; decodeFrameHeader reads the length and flags an
 * oversize one before the body is read, and decodeFrameBody then splits off the kind. A message
 * payload is a four-byte little-endian session number followed by the data.
 */
#include "platform/session/TableLinkFrame.h"

namespace platform::session {

namespace {

// The session number at the front of every message payload takes exactly these four bytes.
constexpr std::size_t sessionNumberLength = 4;

void appendLittleEndian32(std::string& bytes, std::uint32_t value)
{
    // Writes the least significant byte first: 0x01020304 is appended as 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<char>((value >> shift) & 0xFFu));
    }
}

} // namespace

std::optional<std::string> encodeFrame(FrameKind kind, std::string_view payload)
{
    // The length written is the payload size plus one, so a payload must stay strictly below
    // maxFrameLength. A payload of maxFrameLength - 1 bytes gives a length of exactly
    // maxFrameLength, which decodeFrameHeader still accepts as readable.
    if (payload.size() >= maxFrameLength) {
        return std::nullopt;
    }
    const auto length = static_cast<std::uint32_t>(payload.size() + 1);
    std::string frame;
    frame.reserve(frameHeaderLength + length);
    appendLittleEndian32(frame, length);
    frame.push_back(static_cast<char>(kind));
    frame.append(payload);
    return frame;
}

FrameHeader decodeFrameHeader(std::span<const unsigned char, frameHeaderLength> header)
{
    const std::uint32_t length = readLittleEndian32(header.data());
    // A zero length leaves no room even for the kind byte, so the header stays
    // default-constructed.
    if (length == 0) {
        return {};
    }
    // A length above maxFrameLength is flagged oversize but still reported. Any length from 1 up
    // to maxFrameLength is readable.
    return {.body = length > maxFrameLength ? FrameBody::oversize : FrameBody::readable,
            .length = length};
}

std::optional<Frame> decodeFrameBody(std::string_view body)
{
    // An empty body has no kind byte to read.
    if (body.empty()) {
        return std::nullopt;
    }
    return Frame{.kind = static_cast<FrameKind>(static_cast<unsigned char>(body.front())),
                 .payload = std::string(body.substr(1))};
}

std::string encodeMessagePayload(std::uint32_t sessionNumber, std::string_view data)
{
    std::string payload;
    payload.reserve(sessionNumberLength + data.size());
    appendLittleEndian32(payload, sessionNumber);
    payload.append(data);
    return payload;
}

std::optional<MessagePayload> decodeMessagePayload(std::string_view payload)
{
    // At least four bytes are needed for the session number. Exactly four bytes give empty data.
    if (payload.size() < sessionNumberLength) {
        return std::nullopt;
    }
    return MessagePayload{
        .sessionNumber = readLittleEndian32(reinterpret_cast<const unsigned char*>(payload.data())),
        .data = payload.substr(sessionNumberLength)};
}

std::uint32_t readLittleEndian32(const unsigned char* bytes)
{
    // This is the inverse of appendLittleEndian32 and reads exactly four bytes from `bytes`.
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

} // namespace platform::session
