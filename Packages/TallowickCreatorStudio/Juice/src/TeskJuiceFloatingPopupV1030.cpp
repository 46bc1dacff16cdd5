#include "TallowickCreatorStudio/Juice/TeskJuiceFloatingPopupV1030.h"

#include <algorithm>
#include <random>

namespace {

std::array<std::uint8_t, 16> randomUUID()
{
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t index = 0; index < bytes.size(); index += 8) {
        const std::uint64_t word = generator();
        for (std::size_t byte = 0; byte < 8; ++byte) {
            bytes[index + byte] = static_cast<std::uint8_t>(word >> (8 * byte));
        }
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
    return bytes;
}

} // namespace

TeskJuiceFloatingPopupV1030::TeskJuiceFloatingPopupV1030(std::string text, std::uint32_t colorHex,
                                                         double normalizedX, double normalizedY,
                                                         double lifetime)
    : id(randomUUID())
    , text(std::move(text))
    , colorHex(colorHex)
    , normalizedX(normalizedX)
    , normalizedY(normalizedY)
    , lifetime(lifetime)
{
}

double TeskJuiceFloatingPopupV1030::opacity() const
{
    return std::max(0.0, 1.0 - age / std::max(lifetime, 0.01));
}
