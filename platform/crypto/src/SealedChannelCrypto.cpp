#include "platform/crypto/SealedChannelCrypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <limits>
#include <mutex>
#include <utility>
#include <vector>

namespace platform::crypto {

namespace {

// OpenSSL cleans up after itself at exit, in the reverse order of everything registered to run
// then. Set up before main, it cleans up after every object that lives until exit (the shared
// table link, the co-op manager) has stopped the threads that use it; set up only on first use,
// after such an object was made, it would clean up first, and a key made on that object's thread
// during exit would crash the process.
[[maybe_unused]] const bool cryptoLibrarySetUpAtStart =
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr) == 1;

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct KeyContextDeleter {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using OwnedKey = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, KeyContextDeleter>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

std::optional<X25519PublicKey> publicKeyOf(EVP_PKEY* key)
{
    X25519PublicKey publicKey{};
    std::size_t length = publicKey.size();
    if (EVP_PKEY_get_raw_public_key(key, publicKey.data(), &length) != 1 ||
        length != publicKey.size()) {
        return std::nullopt;
    }
    return publicKey;
}

bool fitsInt(std::size_t length)
{
    return length <= static_cast<std::size_t>(std::numeric_limits<int>::max());
}

SealNonce nonceFor(std::uint64_t counter)
{
    SealNonce nonce{};
    for (std::size_t index = 0; index < 8; ++index) {
        nonce[4 + index] = static_cast<std::uint8_t>(counter >> (8 * index));
    }
    return nonce;
}

enum class CipherDirection { encrypt, decrypt };

// Contexts made ready for the cipher once and lent out a message at a time. Making a context and
// fetching the cipher for each message cost more than sealing it; a lent context takes the
// message's key, nonce and direction, which resets all else, a failed tag check included. The
// pool is never freed, like the library it belongs to, so that a message sealed on the way out
// of the process (a goodbye sent from a destructor) still finds it.
class CipherContextPool {
public:
    static CipherContextPool& shared()
    {
        static CipherContextPool* const pool = new CipherContextPool;
        return *pool;
    }

    // Nothing when the library fails.
    EVP_CIPHER_CTX* take()
    {
        {
            const std::lock_guard lock(m_mutex);
            if (!m_idle.empty()) {
                EVP_CIPHER_CTX* const context = m_idle.back();
                m_idle.pop_back();
                return context;
            }
        }
        CipherContext context(EVP_CIPHER_CTX_new());
        if (!m_cipher || !context ||
            EVP_CipherInit_ex2(context.get(), m_cipher, nullptr, nullptr, 1, nullptr) != 1 ||
            EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_IVLEN, sealNonceLength, nullptr) !=
                1) {
            return nullptr;
        }
        return context.release();
    }

    void giveBack(EVP_CIPHER_CTX* context)
    {
        const std::lock_guard lock(m_mutex);
        m_idle.push_back(context);
    }

private:
    CipherContextPool() = default;

    EVP_CIPHER* const m_cipher = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
    std::mutex m_mutex;
    std::vector<EVP_CIPHER_CTX*> m_idle;
};

// A pooled context for one message, started under its key, nonce and associated data.
class MessageCipher {
public:
    MessageCipher(const SymmetricKey& key, const SealNonce& nonce, CipherDirection direction,
                  std::span<const std::uint8_t> associated)
        : m_context(CipherContextPool::shared().take())
    {
        const int encrypting = direction == CipherDirection::encrypt ? 1 : 0;
        int written = 0;
        m_started = m_context && fitsInt(associated.size()) &&
                    EVP_CipherInit_ex2(m_context, nullptr, key.data(), nonce.data(), encrypting,
                                       nullptr) == 1 &&
                    EVP_CipherUpdate(m_context, nullptr, &written, associated.data(),
                                     static_cast<int>(associated.size())) == 1;
    }
    ~MessageCipher()
    {
        if (m_context) {
            CipherContextPool::shared().giveBack(m_context);
        }
    }
    MessageCipher(const MessageCipher&) = delete;
    MessageCipher& operator=(const MessageCipher&) = delete;

    // Null unless the message was started.
    EVP_CIPHER_CTX* get() const { return m_started ? m_context : nullptr; }

private:
    EVP_CIPHER_CTX* m_context;
    bool m_started = false;
};

} // namespace

void wipeSecret(std::span<std::uint8_t> bytes)
{
    OPENSSL_cleanse(bytes.data(), bytes.size());
}

struct X25519KeyPair::PrivateKey {
    OwnedKey key;
};

X25519KeyPair::X25519KeyPair(std::shared_ptr<PrivateKey> privateKey,
                             const X25519PublicKey& publicKey)
    : m_privateKey(std::move(privateKey))
    , m_publicKey(publicKey)
{
}

std::optional<X25519KeyPair> X25519KeyPair::generate()
{
    const KeyContext context(EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr));
    EVP_PKEY* generated = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
        EVP_PKEY_keygen(context.get(), &generated) != 1) {
        return std::nullopt;
    }
    auto privateKey = std::make_shared<PrivateKey>(PrivateKey{OwnedKey(generated)});
    const std::optional<X25519PublicKey> publicKey = publicKeyOf(generated);
    if (!publicKey) {
        return std::nullopt;
    }
    return X25519KeyPair(std::move(privateKey), *publicKey);
}

std::optional<X25519KeyPair>
X25519KeyPair::fromPrivateBytes(std::span<const std::uint8_t, x25519KeyLength> bytes)
{
    OwnedKey key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytes.data(), bytes.size()));
    if (!key) {
        return std::nullopt;
    }
    const std::optional<X25519PublicKey> publicKey = publicKeyOf(key.get());
    if (!publicKey) {
        return std::nullopt;
    }
    return X25519KeyPair(std::make_shared<PrivateKey>(PrivateKey{std::move(key)}), *publicKey);
}

std::optional<SymmetricKey> X25519KeyPair::sharedSecret(const X25519PublicKey& remoteKey) const
{
    const OwnedKey remote(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, remoteKey.data(), remoteKey.size()));
    if (!remote) {
        return std::nullopt;
    }
    const KeyContext context(EVP_PKEY_CTX_new(m_privateKey->key.get(), nullptr));
    SymmetricKey secret{};
    std::size_t length = secret.size();
    // OpenSSL refuses the all-zero result of a low-order point here.
    if (!context || EVP_PKEY_derive_init(context.get()) != 1 ||
        EVP_PKEY_derive_set_peer(context.get(), remote.get()) != 1 ||
        EVP_PKEY_derive(context.get(), secret.data(), &length) != 1 || length != secret.size()) {
        wipeSecret(secret);
        return std::nullopt;
    }
    return secret;
}

bool hkdfSha256(std::span<const std::uint8_t> keyMaterial, std::span<const std::uint8_t> salt,
                std::span<const std::uint8_t> information, std::span<std::uint8_t> output)
{
    const KeyContext context(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
    std::size_t length = output.size();
    return context && fitsInt(keyMaterial.size()) && fitsInt(salt.size()) &&
           fitsInt(information.size()) && EVP_PKEY_derive_init(context.get()) == 1 &&
           EVP_PKEY_CTX_set_hkdf_md(context.get(), EVP_sha256()) == 1 &&
           EVP_PKEY_CTX_set1_hkdf_salt(context.get(), salt.data(), static_cast<int>(salt.size())) ==
               1 &&
           EVP_PKEY_CTX_set1_hkdf_key(context.get(), keyMaterial.data(),
                                      static_cast<int>(keyMaterial.size())) == 1 &&
           EVP_PKEY_CTX_add1_hkdf_info(context.get(), information.data(),
                                       static_cast<int>(information.size())) == 1 &&
           EVP_PKEY_derive(context.get(), output.data(), &length) == 1 && length == output.size();
}

bool sealWithNonce(const SymmetricKey& key, const SealNonce& nonce,
                   std::span<const std::uint8_t> associated, std::span<const std::uint8_t> plain,
                   std::span<std::uint8_t> output)
{
    if (!fitsInt(plain.size()) || output.size() != plain.size() + sealTagLength) {
        return false;
    }
    const MessageCipher cipher(key, nonce, CipherDirection::encrypt, associated);
    EVP_CIPHER_CTX* const context = cipher.get();
    int written = 0;
    int finalWritten = 0;
    return context &&
           EVP_EncryptUpdate(context, output.data(), &written, plain.data(),
                             static_cast<int>(plain.size())) == 1 &&
           EVP_EncryptFinal_ex(context, output.data() + written, &finalWritten) == 1 &&
           EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_GET_TAG, sealTagLength,
                               output.data() + plain.size()) == 1;
}

bool openWithNonce(const SymmetricKey& key, const SealNonce& nonce,
                   std::span<const std::uint8_t> associated, std::span<const std::uint8_t> sealed,
                   std::span<std::uint8_t> output)
{
    if (sealed.size() < sealTagLength || !fitsInt(sealed.size()) ||
        output.size() != sealed.size() - sealTagLength) {
        return false;
    }
    const MessageCipher cipher(key, nonce, CipherDirection::decrypt, associated);
    EVP_CIPHER_CTX* const context = cipher.get();
    std::array<std::uint8_t, sealTagLength> tag{};
    std::copy(sealed.end() - sealTagLength, sealed.end(), tag.begin());
    int written = 0;
    int finalWritten = 0;
    // The final step fails, in constant time, when the tag does not match.
    return context &&
           EVP_DecryptUpdate(context, output.data(), &written, sealed.data(),
                             static_cast<int>(output.size())) == 1 &&
           EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_SET_TAG, sealTagLength, tag.data()) == 1 &&
           EVP_DecryptFinal_ex(context, output.data() + written, &finalWritten) == 1;
}

bool sealWithCounter(const SymmetricKey& key, std::uint64_t counter,
                     std::span<const std::uint8_t> associated, std::span<const std::uint8_t> plain,
                     std::span<std::uint8_t> output)
{
    return sealWithNonce(key, nonceFor(counter), associated, plain, output);
}

bool openWithCounter(const SymmetricKey& key, std::uint64_t counter,
                     std::span<const std::uint8_t> associated, std::span<const std::uint8_t> sealed,
                     std::span<std::uint8_t> output)
{
    return openWithNonce(key, nonceFor(counter), associated, sealed, output);
}

bool ReplayWindow::isFresh(std::uint64_t counter) const
{
    if (counter > m_highest) {
        return true;
    }
    const std::uint64_t age = m_highest - counter;
    return age < length && (m_seenBits & (std::uint64_t{1} << age)) == 0;
}

void ReplayWindow::remember(std::uint64_t counter)
{
    if (counter > m_highest) {
        const std::uint64_t shift = counter - m_highest;
        m_seenBits = shift >= length ? 0 : m_seenBits << shift;
        m_seenBits |= 1;
        m_highest = counter;
        return;
    }
    const std::uint64_t age = m_highest - counter;
    if (age < length) {
        m_seenBits |= std::uint64_t{1} << age;
    }
}

} // namespace platform::crypto
