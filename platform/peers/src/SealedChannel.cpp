/*
 * Seals and opens the datagrams of one link between two peer ids. seal puts a one-byte kind before
 * the payload, writes a sealed control message that carries the send counter, and encrypts the
 * body in place under the send key, with the header authenticated. open checks the header, looks
 * for replays, then decrypts under the receive key. The counter is the nonce on both sides.
 */
#include "platform/peers/SealedChannel.h"

#include <limits>
#include <memory>

namespace platform::peers {

SealedChannel::SealedChannel(const PeerId& self, const PeerId& remote, const SymmetricKey& sendKey,
                             const SymmetricKey& receiveKey)
    : m_self(self)
    , m_remote(remote)
    , m_sendKey(sendKey)
    , m_receiveKey(receiveKey)
{
}

std::vector<std::uint8_t> SealedChannel::seal(SealedKind kind,
                                              std::span<const std::uint8_t> payload)
{
    // Only data carries a payload, and data must carry one; the counter stops short of its
    // maximum, so no counter is sealed twice under one key.
    if (payload.size() > maximumPayloadBytes || (kind != SealedKind::data && !payload.empty()) ||
        (kind == SealedKind::data && payload.empty()) ||
        m_nextSendCounter == std::numeric_limits<std::uint64_t>::max()) {
        return {};
    }
    std::vector<std::uint8_t> plaintext;
    plaintext.reserve(payload.size() + 1);
    plaintext.push_back(static_cast<std::uint8_t>(kind));
    plaintext.insert(plaintext.end(), payload.begin(), payload.end());

    ControlMessage message{
        ControlKind::sealed, m_self, m_remote, m_nextSendCounter, {}, {}, {}, {}, {}};
    // A zeroed body of the final size lets writeControl lay out the header; sealing then fills the
    // body in place, e.g. a 3-byte payload gives 4 plaintext bytes plus the tag.
    message.sealedBody.assign(plaintext.size() + authenticationTagBytes, 0);
    std::vector<std::uint8_t> datagram = writeControl(message);
    const std::span<std::uint8_t> whole(datagram);
    if (!crypto::sealWithCounter(m_sendKey, m_nextSendCounter, whole.first(sealedHeaderBytes),
                                 plaintext, whole.subspan(sealedHeaderBytes))) {
        return {};
    }
    ++m_nextSendCounter;
    return datagram;
}

OpenedMessage SealedChannel::open(std::span<const std::uint8_t> datagram)
{
    OpenedMessage opened;
    const std::optional<ControlMessage> message = readControl(datagram);
    // Cheap id and counter checks come before any cryptography, and counter 0 is never accepted.
    if (!message || message->kind != ControlKind::sealed || message->sender != m_remote ||
        message->recipient != m_self || message->number == 0) {
        return opened;
    }
    // Replays are rejected before decrypting, but a counter is remembered only after
    // authentication, so a forged datagram cannot spend one.
    if (!m_received.isFresh(message->number)) {
        opened.status = OpenStatus::replayed;
        return opened;
    }
    const std::vector<std::uint8_t>& body = message->sealedBody;
    const std::size_t plaintextBytes = body.size() - authenticationTagBytes;
    std::vector<std::uint8_t> plaintext(plaintextBytes);
    // The status is set before each check, so each early return reports the stage it failed at.
    opened.status = OpenStatus::forged;
    if (!crypto::openWithCounter(m_receiveKey, message->number, datagram.first(sealedHeaderBytes),
                                 body, plaintext)) {
        return opened;
    }
    // Authentic from here on: the counter is spent even when the content is not understood.
    m_received.remember(message->number);
    opened.status = OpenStatus::malformed;
    const std::uint8_t kind = plaintext[0];
    const bool isData = kind == static_cast<std::uint8_t>(SealedKind::data);
    if (kind < static_cast<std::uint8_t>(SealedKind::confirmation) ||
        kind > static_cast<std::uint8_t>(SealedKind::data) || isData != (plaintextBytes > 1) ||
        plaintextBytes - 1 > maximumPayloadBytes) {
        return opened;
    }
    opened.status = OpenStatus::opened;
    opened.kind = static_cast<SealedKind>(kind);
    opened.payload.assign(plaintext.begin() + 1, plaintext.end());
    return opened;
}

} // namespace platform::peers
