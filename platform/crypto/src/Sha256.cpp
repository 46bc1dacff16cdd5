/*
 * Computes SHA-256 digests through OpenSSL's EVP interface and writes byte spans as lowercase
 * hexadecimal text. sha256Hex chains the two. Each call makes and frees its own digest context, so
 * calls share no state.
 */
#include "platform/crypto/Sha256.h"

#include <memory>
#include <openssl/evp.h>
#include <stdexcept>

namespace platform::crypto {

namespace {

// Lets the unique_ptr free the context with EVP_MD_CTX_free on every way out, including the throw
// below.
struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;

} // namespace

Sha256Digest sha256(std::span<const std::uint8_t> bytes)
{
    // A null context from EVP_MD_CTX_new stops the && chain at its first term, which leads to the
    // throw.
    const DigestContext context(EVP_MD_CTX_new());
    Sha256Digest digest{};
    unsigned int digestLength = 0;
    // EVP_DigestUpdate takes a size_t, so even inputs beyond 4 GiB go in one call.
    const bool succeeded = context &&
                           EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1 &&
                           EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) == 1 &&
                           EVP_DigestFinal_ex(context.get(), digest.data(), &digestLength) == 1 &&
                           digestLength == digest.size();
    // Any failing step, or a length other than the array's 32 bytes, throws rather than returning
    // the zeroed digest.
    if (!succeeded) {
        throw std::runtime_error("SHA-256 digest could not be computed");
    }
    return digest;
}

// Writes two characters per byte, high nibble first: 0xba gives "ba". An empty span gives an empty
// string.
std::string hexText(std::span<const std::uint8_t> bytes)
{
    constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        // A shift by four leaves 0 to 15, so both indexes stay within the sixteen digits.
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0f]);
    }
    return text;
}

std::string sha256Hex(std::span<const std::uint8_t> bytes)
{
    return hexText(sha256(bytes));
}

} // namespace platform::crypto
