#include "PairingCode.h"

#include "platform/session/TableLinkTypes.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>

namespace platform::session {

std::optional<std::string> makePairingCode()
{
    constexpr std::string_view alphabet = pairingCodeAlphabet;
    static_assert(alphabet.size() == 32, "each random byte picks a symbol without bias");

    std::array<unsigned char, pairingCodeLength> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        return std::nullopt;
    }
    std::string code;
    code.reserve(bytes.size());
    for (const unsigned char byte : bytes) {
        code.push_back(alphabet[byte % alphabet.size()]);
    }
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return code;
}

} // namespace platform::session
