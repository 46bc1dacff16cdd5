// Feeds arbitrary bytes to the table link's readers as the byte stream of a connection, once as
// the host receives it and once as the joining table does. The frame reader takes headers and
// bodies as the socket reader does (skipping empty and oversize frames, stopping where the
// stream ends mid-frame). The host takes the first frame as the hello and, once it pairs, opens
// every later sealed frame; the joining table takes the first frame as the host's key share,
// answers it, and opens every later sealed frame. The fuzzer's host and joining table hold fixed
// scalars and the host a fixed session id, so that the seeds (fuzz_tablelink_seeds) pair and
// reach the sealed frames. Whatever the bytes:
//   - every frame read is exactly what the writer writes for its kind and payload;
//   - a hello that pairs with the host under the code pairs with it under no other code;
//   - every frame read, sealed at one end of a connection, opens at the other end as it was
//     and not at all with any byte changed;
//   - a message's session number and data are its payload's two parts;
//   - an announcement that decodes survives the wire: its payload decodes to the same
//     announcement and is a fixed point of the writer.

#include "platform/session/TableLinkFrame.h"
#include "platform/session/TableLinkHandshake.h"
#include "platform/session/TableLinkSeal.h"

#include "FuzzKeys.h"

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

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

const KeyPair& hostKey()
{
    static const KeyPair key = *KeyPair::fromScalar(
        LinkSide::host, tablelinkfuzz::code, tablelinkfuzz::sessionId, tablelinkfuzz::hostScalar);
    return key;
}

// The same host under another code.
const KeyPair& otherCodeHostKey()
{
    static const KeyPair key =
        *KeyPair::fromScalar(LinkSide::host, tablelinkfuzz::otherCode, tablelinkfuzz::sessionId,
                             tablelinkfuzz::hostScalar);
    return key;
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

// What a paired table does with a frame that opened.
void checkOpened(const Frame& frame)
{
    switch (frame.kind) {
    case FrameKind::message:
        checkMessage(frame);
        break;
    case FrameKind::session:
        checkSessionAnnouncement(frame);
        break;
    case FrameKind::hello:
    case FrameKind::refused:
    case FrameKind::keyShare:
    case FrameKind::sealed:
    case FrameKind::keepAlive:
        break;
    }
}

// Both ends of one connection between the fuzzer's tables. They seal and open in step, so one
// pair serves every input.
struct SealedPair {
    FrameSeal host;
    FrameSeal joiner;
};

SealedPair& sealedPair()
{
    static SealedPair pair = [] {
        std::optional<Greeting> greeting =
            greetHost({FrameKind::keyShare, hostKey().keySharePayload()}, tablelinkfuzz::code,
                      tablelinkfuzz::joinerScalar);
        require(greeting.has_value());
        HelloOutcome outcome = checkHello({FrameKind::hello, greeting->helloPayload}, hostKey());
        require(outcome.check == HelloCheck::pairingCodeMatches && outcome.seal.has_value());
        return SealedPair{std::move(*outcome.seal), std::move(greeting->seal)};
    }();
    return pair;
}

// The frame, sealed at one end, opens at the other unchanged, and with one byte changed (picked
// by the frame's own length) not at all.
void checkSealRoundTrip(const Frame& frame)
{
    if (frame.payload.size() > maxSealedPayloadLength) {
        return;
    }
    SealedPair& pair = sealedPair();
    const std::optional<std::string> sealed = pair.host.seal(frame.kind, frame.payload);
    require(sealed.has_value());
    std::string changed = *sealed;
    const std::size_t index = (frame.payload.size() * 7919) % changed.size();
    changed[index] = static_cast<char>(changed[index] ^ 0x01);
    require(!pair.joiner.open(changed).has_value());
    require(pair.joiner.open(*sealed) == frame);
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

// The seal a table has once the first frame paired it, or nothing.
std::optional<FrameSeal> pairOnFirstFrame(LinkSide side, const Frame& frame)
{
    if (side == LinkSide::joiner) {
        std::optional<Greeting> greeting =
            greetHost(frame, tablelinkfuzz::code, tablelinkfuzz::joinerScalar);
        if (!greeting) {
            return std::nullopt;
        }
        return std::move(greeting->seal);
    }
    HelloOutcome outcome = checkHello(frame, hostKey());
    require((outcome.check == HelloCheck::pairingCodeMatches) == outcome.seal.has_value());
    require(frame.kind == FrameKind::hello || outcome.check == HelloCheck::notAHello);
    if (outcome.check == HelloCheck::pairingCodeMatches) {
        require(checkHello(frame, otherCodeHostKey()).check == HelloCheck::wrongPairingCode);
    }
    return std::move(outcome.seal);
}

void readAs(LinkSide side, std::span<const std::uint8_t> stream)
{
    std::optional<FrameSeal> seal;
    bool isFirst = true;
    while (const std::optional<Frame> frame = nextFrame(stream)) {
        if (side == LinkSide::host) {
            checkSealRoundTrip(*frame);
        }
        if (isFirst) {
            seal = pairOnFirstFrame(side, *frame);
            isFirst = false;
            continue;
        }
        // Unsealed frames are dropped; one that does not open ends the connection.
        if (!seal || frame->kind != FrameKind::sealed) {
            continue;
        }
        const std::optional<Frame> opened = seal->open(*frame);
        if (!opened) {
            return;
        }
        checkOpened(*opened);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> stream(data, size);
    readAs(LinkSide::host, stream);
    readAs(LinkSide::joiner, stream);
    return 0;
}
