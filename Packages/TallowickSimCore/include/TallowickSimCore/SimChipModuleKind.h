#pragma once

// The eight processor modules of the chip-placement title, with their compute, multiplier,
// power draw and shop price. A kind travels as its display name.

#include "platform/json/JsonValue.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

enum class SimChipModuleKind {
    transistorArray,
    l2CacheTile,
    amxTensorCore,
    cryoHeatPipe,
    overclockBus,
    photonicBridge,
    quantumJunction,
    superconductor,
};

namespace SimChipModuleKinds {

inline constexpr std::array<SimChipModuleKind, 8> allCases{
    SimChipModuleKind::transistorArray, SimChipModuleKind::l2CacheTile,
    SimChipModuleKind::amxTensorCore,   SimChipModuleKind::cryoHeatPipe,
    SimChipModuleKind::overclockBus,    SimChipModuleKind::photonicBridge,
    SimChipModuleKind::quantumJunction, SimChipModuleKind::superconductor,
};

// The display name, for example "AMX Tensor Core".
std::string_view rawValue(SimChipModuleKind kind);
// Exactly the eight display names; anything else has no kind.
std::optional<SimChipModuleKind> fromRawValue(std::string_view rawValue);

double baseFlops(SimChipModuleKind kind);
double multBonus(SimChipModuleKind kind);
// Negative for the two cooling modules.
double wattsDraw(SimChipModuleKind kind);
std::int64_t shopCostUSD(SimChipModuleKind kind);

platform::json::Value toJSON(SimChipModuleKind kind);
// The kind of a decoded display name; any other text is dataCorrupted at codingPath.
SimChipModuleKind decodeRawValue(std::string_view rawValue, std::string_view codingPath);
// A string holding one of the display names; any other string is dataCorrupted.
SimChipModuleKind fromJSON(const platform::json::Value& value, std::string_view codingPath = {});

} // namespace SimChipModuleKinds
