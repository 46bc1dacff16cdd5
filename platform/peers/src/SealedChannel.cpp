#include "platform/peers/SealedChannel.h"

#include <openssl/evp.h>

#include <limits>
#include <memory>

namespace platform::peers {

namespace {

constexpr std::size_t nonceBytes = 12;

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// Four zero bytes, then the counter, little-endian.
std::array<std::uint8_t, nonceBytes> nonceFor(std::uint64_t counter)
{
    std::array<std::uint8_t, nonceBytes> nonce{};
    for (std::size_t index = 0; index < 8; ++index) {
        nonce[4 + index] = static_cast<std::uint8_t>(counter >> (8 * index));
    }
    return nonce;
}

enum class Direction { encrypt, decrypt };

CipherContext startCipher(const SymmetricKey& key, std::uint64_t counter, Direction direction)
{
    CipherContext context(EVP_CIPHER_CTX_new());
    const auto nonce = nonceFor(counter);
    const int encrypting = direction == Direction::encrypt ? 1 : 0;
    if (!context ||
        EVP_CipherInit_ex(context.get(), EVP_chacha20_poly1305(), nullptr, nullptr, nullptr,
                          encrypting) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_IVLEN, nonceBytes, nullptr) != 1 ||
        EVP_CipherInit_ex(context.get(), nullptr, nullptr, key.data(), nonce.data(), encrypting) !=
            1) {
        return nullptr;
    }
    return context;
}

bool addAssociatedData(EVP_CIPHER_CTX* context, std::span<const std::uint8_t> header)
{
    int written = 0;
    return EVP_CipherUpdate(context, nullptr, &written, header.data(),
                            static_cast<int>(header.size())) == 1;
}

} // namespace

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
    message.sealedBody.assign(plaintext.size() + authenticationTagBytes, 0);
    std::vector<std::uint8_t> datagram = writeControl(message);
    const std::span<const std::uint8_t> header(datagram.data(), sealedHeaderBytes);

    const CipherContext context = startCipher(m_sendKey, m_nextSendCounter, Direction::encrypt);
    std::uint8_t* body = datagram.data() + sealedHeaderBytes;
    int written = 0;
    int finalWritten = 0;
    if (!context || !addAssociatedData(context.get(), header) ||
        EVP_EncryptUpdate(context.get(), body, &written, plaintext.data(),
                          static_cast<int>(plaintext.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), body + written, &finalWritten) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, authenticationTagBytes,
                            body + plaintext.size()) != 1) {
        return {};
    }
    ++m_nextSendCounter;
    return datagram;
}

OpenedMessage SealedChannel::open(std::span<const std::uint8_t> datagram)
{
    OpenedMessage opened;
    const std::optional<ControlMessage> message = readControl(datagram);
    if (!message || message->kind != ControlKind::sealed || message->sender != m_remote ||
        message->recipient != m_self || message->number == 0) {
        return opened;
    }
    if (!isFresh(message->number)) {
        opened.status = OpenStatus::replayed;
        return opened;
    }
    const std::vector<std::uint8_t>& body = message->sealedBody;
    const std::size_t plaintextBytes = body.size() - authenticationTagBytes;
    std::vector<std::uint8_t> plaintext(plaintextBytes);
    std::array<std::uint8_t, authenticationTagBytes> tag{};
    std::copy(body.end() - authenticationTagBytes, body.end(), tag.begin());

    const CipherContext context = startCipher(m_receiveKey, message->number, Direction::decrypt);
    int written = 0;
    int finalWritten = 0;
    opened.status = OpenStatus::forged;
    if (!context || !addAssociatedData(context.get(), datagram.first(sealedHeaderBytes)) ||
        EVP_DecryptUpdate(context.get(), plaintext.data(), &written, body.data(),
                          static_cast<int>(plaintextBytes)) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, authenticationTagBytes,
                            tag.data()) != 1 ||
        EVP_DecryptFinal_ex(context.get(), plaintext.data() + written, &finalWritten) != 1) {
        return opened;
    }
    // Authentic from here on: the counter is spent even when the content is not understood.
    remember(message->number);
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

bool SealedChannel::isFresh(std::uint64_t counter) const
{
    if (counter > m_highestReceived) {
        return true;
    }
    const std::uint64_t age = m_highestReceived - counter;
    return age < replayWindow && (m_receivedBits & (std::uint64_t{1} << age)) == 0;
}

void SealedChannel::remember(std::uint64_t counter)
{
    if (counter > m_highestReceived) {
        const std::uint64_t shift = counter - m_highestReceived;
        m_receivedBits = shift >= replayWindow ? 0 : m_receivedBits << shift;
        m_receivedBits |= 1;
        m_highestReceived = counter;
        return;
    }
    m_receivedBits |= std::uint64_t{1} << (m_highestReceived - counter);
}

} // namespace platform::peers
