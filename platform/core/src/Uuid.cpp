/*
 * Makes version 4 random UUIDs from std::random_device and writes them as lowercase hex text.
 */
#include "platform/core/Uuid.h"

#include <fmt/format.h>

#include <random>

namespace platform {

Uuid makeRandomUuid()
{
    std::random_device source;
    Uuid uuid{};
    for (std::size_t index = 0; index < uuid.size(); index += 4) {
        const std::uint32_t word = source();
        for (std::size_t byte = 0; byte < 4; ++byte) {
            // Each 32-bit word fills four bytes, low byte first.
            uuid[index + byte] = static_cast<std::uint8_t>(word >> (8 * byte));
        }
    }
    // Version 4 in the high nibble of byte 6.
    uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0Fu) | 0x40u);
    // The top two bits of byte 8 set to binary 10, the variant.
    uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3Fu) | 0x80u);
    return uuid;
}

std::string uuidText(const Uuid& uuid)
{
    std::string text;
    text.reserve(36);
    for (std::size_t index = 0; index < uuid.size(); ++index) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 layout of 36 characters.
        if (index == 4 || index == 6 || index == 8 || index == 10) {
            text += '-';
        }
        text += fmt::format("{:02x}", uuid[index]);
    }
    return text;
}

} // namespace platform
