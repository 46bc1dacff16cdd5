// Feeds arbitrary bytes to the two restore readers of the simulation core: the world snapshot
// (its save and exchange format) and the zombie arena's save state. Whatever the bytes, a reader
// either restores a state or throws the JSON coder's DecodingError; any other exception escapes
// and ends the run as a crash. A restored state must survive its round trip (encoded again it
// decodes to an equal state, the world snapshot byte for byte the same), and the code that runs
// on a restored state must take it as it comes: the chip board of a world is evaluated, its
// cargo is stepped, the arena is stepped, interacted with and fired in, with the sanitizers
// watching every conversion and overflow, and the arena must still encode afterwards.

#include "TallowickSimCore/SimCircuitCascadeKernel.h"
#include "TallowickSimCore/SimSootmireArenaKernel.h"
#include "TallowickSimCore/SimWorldSnapshot.h"

#include "platform/json/Json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

namespace json = platform::json;

constexpr float frameSeconds = 1.0f / 60.0f;
constexpr int stepsAfterRestore = 4;

void require(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

std::optional<SimWorldSnapshot> restoreWorld(std::string_view bytes)
{
    try {
        return SimWorldSnapshot::decodeDeterministicJSON(bytes);
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

std::optional<SimSootmireArenaKernel> restoreArena(const json::Value& saved)
{
    try {
        return SimSootmireArenaKernel::fromJSON(saved);
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

void checkWorld(const SimWorldSnapshot& world)
{
    const std::string encoded = world.encodeDeterministicJSON();
    const std::optional<SimWorldSnapshot> again = restoreWorld(encoded);
    require(again && *again == world);
    require(again->encodeDeterministicJSON() == encoded);
    SimCircuitCascadeKernel::evaluateBoard(world.chips, 32.0, 1.0);
    for (SimCargoBody body : world.cargo) {
        for (int step = 0; step < stepsAfterRestore; ++step) {
            body.step(frameSeconds, 9.81, {}, 0.0);
        }
    }
}

void checkArena(SimSootmireArenaKernel arena)
{
    const json::Value saved = arena.toJSON();
    const std::optional<SimSootmireArenaKernel> again =
        restoreArena(json::decode(json::encodeCompact(saved)));
    require(again && again->toJSON() == saved);

    for (int step = 0; step < stepsAfterRestore; ++step) {
        arena.step(frameSeconds, 1.0f, -0.5f, 0.25f);
    }
    arena.triggerInteract();
    arena.triggerFire(true);
    arena.triggerFire(false);
    arena.snapshot();
    json::encodeCompact(arena.toJSON());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const std::optional<SimWorldSnapshot> world = restoreWorld(bytes)) {
        checkWorld(*world);
    }
    try {
        if (std::optional<SimSootmireArenaKernel> arena = restoreArena(json::decode(bytes))) {
            checkArena(std::move(*arena));
        }
    } catch (const json::DecodingError&) {
    }
    return 0;
}
