// Feeds arbitrary bytes to the table link's readers as the byte stream of a connection: the frame
// reader takes headers and bodies as the socket reader does (skipping empty and oversize frames,
// stopping where the stream ends mid-frame), the first frame goes to both handshake readers (the
// host's check of a hello, the joining table's session announcement) and every later one to
// what a paired table does with it. Whatever the bytes:
//   - every frame read is exactly what the writer writes for its kind and payload;
//   - a hello pairs exactly when it carries the code, byte for byte;
//   - a message's session number and data are its payload's two parts;
//   - an announcement that decodes survives the wire: its payload decodes to the same
//     announcement and is a fixed point of the writer.

#include "platform/session/TableLinkFrame.h"
#include "platform/session/TableLinkHandshake.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace {

using namespace platform::session;

// A code the seeds' hellos carry, so that some of them pair.
constexpr std::string_view pairingCode = "7KQ3WXH9";

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

void checkHello(const Frame& frame)
{
    const HelloCheck check = platform::session::checkHello(frame, pairingCode);
    if (frame.kind != FrameKind::hello) {
        require(check == HelloCheck::notAHello);
        return;
    }
    require((check == HelloCheck::pairingCodeMatches) == (frame.payload == pairingCode));
    require(check != HelloCheck::notAHello);
}

void checkMessage(const Frame& frame)
{
    const std::optional<MessagePayload> message = decodeMessagePayload(frame.payload);
    require(message.has_value() == (frame.payload.size() >= 4));
    if (message) {
        require(encodeMessagePayload(message->sessionNumber, message->data) == frame.payload);
    }
}

void checkSessionAnnouncement(const Frame& frame)
{
    const std::optional<SessionAnnouncement> announcement =
        decodeSessionAnnouncement(frame.payload);
    if (!announcement) {
        return;
    }
    // Escapes the sender left out can make the writer's text longer than a frame holds.
    const std::optional<std::string> written = encodeSessionAnnouncement(*announcement);
    if (!written) {
        return;
    }
    const std::optional<SessionAnnouncement> reread = decodeSessionAnnouncement(*written);
    require(reread == announcement);
    require(encodeSessionAnnouncement(*reread) == written);
}

// The socket reader's steps on bytes already received; nothing once the stream ends mid-frame.
std::optional<Frame> nextFrame(std::span<const std::uint8_t>& stream)
{
    while (stream.size() >= frameHeaderLength) {
        const std::span<const std::uint8_t, frameHeaderLength> headerBytes =
            stream.first<frameHeaderLength>();
        const FrameHeader header = decodeFrameHeader(headerBytes);
        stream = stream.subspan(frameHeaderLength);
        switch (header.body) {
        case FrameBody::empty:
            continue;
        case FrameBody::oversize:
            require(header.length > maxFrameLength);
            stream = stream.subspan(std::min<std::size_t>(header.length, stream.size()));
            continue;
        case FrameBody::readable:
            break;
        }
        require(header.length >= 1 && header.length <= maxFrameLength);
        if (header.length > stream.size()) {
            return std::nullopt;
        }
        const std::string_view body(reinterpret_cast<const char*>(stream.data()), header.length);
        std::optional<Frame> frame = decodeFrameBody(body);
        require(frame.has_value());
        const std::optional<std::string> written = encodeFrame(frame->kind, frame->payload);
        require(written.has_value());
        require(written->compare(0, frameHeaderLength,
                                 reinterpret_cast<const char*>(headerBytes.data()),
                                 frameHeaderLength) == 0);
        require(std::string_view(*written).substr(frameHeaderLength) == body);
        stream = stream.subspan(header.length);
        return frame;
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::span<const std::uint8_t> stream(data, size);
    bool isFirst = true;
    while (const std::optional<Frame> frame = nextFrame(stream)) {
        if (isFirst) {
            checkHello(*frame);
            isFirst = false;
        }
        switch (frame->kind) {
        case FrameKind::message:
            checkMessage(*frame);
            break;
        case FrameKind::session:
            checkSessionAnnouncement(*frame);
            break;
        case FrameKind::hello:
        case FrameKind::refused:
            break;
        }
    }
    return 0;
}
