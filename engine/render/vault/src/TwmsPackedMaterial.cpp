/*
 * Packs a vertex's roughness, metallic and emissive amounts into one float and back: roughness in
 * the low four bits, metallic in the next four and emissive as 256, each amount rounded to one of
 * sixteen levels.
 */
#include "engine/render/vault/TwmsPackedMaterial.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace {

// 2^63 is a float exactly; every float below it in magnitude rounds to a signed 64-bit value.
constexpr float signed64Limit = 9223372036854775808.0f;
// Any rounded value above 255 counts as emissive, not only one with bit 8 set: 512 unpacks as
// emissive with roughness and metallic 0.
constexpr std::int64_t emissiveThreshold = 255;
constexpr float levels = 15;

// Example: 0.5 gives 7.5, which rounds to 8; -1 is clamped to 0 and 2 to 15.
float nearestLevel(float amount)
{
    return std::round(std::clamp(amount, 0.0f, 1.0f) * levels);
}

} // namespace

std::optional<TwmsMaterial> unpackTwmsMaterial(float packed)
{
    if (!std::isfinite(packed) || packed < -signed64Limit || packed >= signed64Limit) {
        return std::nullopt;
    }
    // Example: 8 + 16 * 3 + 256 = 312 unpacks as roughness 8/15, metallic 3/15 and emissive 1.
    const auto integer = static_cast<std::int64_t>(std::round(packed));
    return TwmsMaterial{
        .roughness = static_cast<float>(integer & 15) / levels,
        .metallic = static_cast<float>((integer >> 4) & 15) / levels,
        .emissive = integer > emissiveThreshold ? 1.0f : 0.0f,
    };
}

float packTwmsMaterial(const TwmsMaterial& material)
{
    if (!std::isfinite(material.roughness) || !std::isfinite(material.metallic) ||
        !std::isfinite(material.emissive)) {
        throw std::invalid_argument("a packed material needs finite roughness, metallic and "
                                    "emissive amounts");
    }
    const float emissiveBit = material.emissive >= 0.5f ? 256 : 0;
    return nearestLevel(material.roughness) + 16 * nearestLevel(material.metallic) + emissiveBit;
}
