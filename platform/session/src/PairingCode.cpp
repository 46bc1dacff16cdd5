/*
 * Draws one random byte per symbol from the system's random source, maps each byte to a symbol of
 * the 32-symbol alphabet, wipes the bytes, and returns the code, or nothing when the source fails.
 */
#include "PairingCode.h"

#include "platform/crypto/RandomBytes.h"
#include "platform/session/TableLinkTypes.h"

#include <openssl/crypto.h>

#include <array>

namespace platform::session {

std::optional<std::string> makePairingCode()
{
    constexpr std::string_view alphabet = pairingCodeAlphabet;
    static_assert(alphabet.size() == 32, "each random byte picks a symbol without bias");

    std::array<std::uint8_t, pairingCodeLength> bytes{};
    if (!crypto::fillWithRandomBytes(bytes)) {
        return std::nullopt;
    }
    std::string code;
    code.reserve(bytes.size());
    for (const std::uint8_t byte : bytes) {
        // 256 bytes split evenly over 32 symbols, eight each; for example, byte 200 gives 200 % 32
        // = 8, the symbol at index 8.
        code.push_back(alphabet[byte % alphabet.size()]);
    }
    // Wipes the raw bytes, which could otherwise rebuild the code from memory.
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return code;
}

} // namespace platform::session
