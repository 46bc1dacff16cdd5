/*
 * Turns a shadow pass's inputs into one byte string: the sun's projection, each draw's bytes, and
 * each instance's model matrix and first two animation values within the ring. It also holds the
 * elapsed time, but only when some instance animates.
 */
#include "ShadowCasters.h"

#include <algorithm>
#include <cmath>

namespace ShadowCasters {

namespace {

// Appends the value's bytes as they lie in memory, in the host's byte order.
template <class Value> void append(std::vector<std::byte>& bytes, const Value& value)
{
    const auto* first = reinterpret_cast<const std::byte*>(&value);
    bytes.insert(bytes.end(), first, first + sizeof value);
}

} // namespace

bool isAnimated(const VollaryInstanceGPU& instance)
{
    // The vertex stage rounds the mode half away from zero.
    const float mode =
        std::copysign(std::floor(std::abs(instance.animParams.x) + 0.5f), instance.animParams.x);
    // Rounded half away from zero: 0.5 gives 1 and counts, 4.4 gives 4, while 4.5 gives 5 and -0.5
    // gives -1, and neither of those counts.
    return mode >= 1 && mode <= 4;
}

std::vector<std::byte> signature(const glm::mat4& lightViewProjection, float elapsedSeconds,
                                 std::span<const ShadowCasterDraw> draws,
                                 std::span<const VollaryInstanceGPU> ring)
{
    std::vector<std::byte> bytes;
    append(bytes, lightViewProjection);
    bool anyAnimated = false;
    for (const ShadowCasterDraw& draw : draws) {
        append(bytes, draw);
        // The draw itself is part of the signature; only the instances within the ring are.
        const auto size = static_cast<std::int64_t>(ring.size());
        // Clamped to the ring: with 100 records, offset 80 and count 50 keep records 80 to 99, and
        // offset 120 keeps none.
        const std::int64_t first = std::clamp<std::int64_t>(draw.offset, 0, size);
        const std::int64_t count = std::clamp<std::int64_t>(draw.count, 0, size - first);
        for (const VollaryInstanceGPU& instance :
             ring.subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(count))) {
            append(bytes, instance.modelMatrix);
            append(bytes, instance.animParams.x);
            append(bytes, instance.animParams.y);
            anyAnimated = anyAnimated || isAnimated(instance);
        }
    }
    // Left out when nothing animates, so a still scene keeps its signature while time passes.
    if (anyAnimated) {
        append(bytes, elapsedSeconds);
    }
    return bytes;
}

} // namespace ShadowCasters
