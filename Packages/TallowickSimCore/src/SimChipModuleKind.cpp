/*
 * Gives each chip module kind its fixed facts from one table indexed by the enumeration's value.
 * The display name also serves as the kind's raw JSON string. Decoding searches every kind for an
 * exact, case-sensitive name match and throws a data-corrupted DecodingError that carries the
 * coding path when no kind matches.
 */
#include "TallowickSimCore/SimChipModuleKind.h"
#include "platform/json/Json.h"

#include <string>

namespace json = platform::json;

namespace SimChipModuleKinds {

namespace {

struct KindFacts {
    std::string_view displayName;
    double baseFlops;
    double multBonus;
    // A negative draw cools the board, as the Cryo Heat-Pipe (−16) and the Superconductor Rail
    // (−8) do.
    double wattsDraw;
    std::int64_t shopCostUSD;
};

// In the order of the enumeration.
constexpr std::array<KindFacts, 8> kindFacts{{
    {"Transistor Array", 120.0, 1.25, 4.0, 3},
    {"L2 Cache Tile", 240.0, 1.6, 5.5, 5},
    {"AMX Tensor Core", 650.0, 2.4, 14.0, 8},
    {"Cryo Heat-Pipe", 40.0, 1.15, -16.0, 6},
    {"Overclock Bus", 180.0, 2.8, 18.0, 7},
    {"Photonic Bridge", 310.0, 2.1, 7.0, 9},
    {"Quantum Junction", 920.0, 3.5, 22.0, 14},
    {"Superconductor Rail", 410.0, 2.25, -8.0, 11},
}};

// The kind's underlying value is the table index, so table rows must stay in enumeration order.
const KindFacts& factsOf(SimChipModuleKind kind)
{
    return kindFacts[static_cast<std::size_t>(kind)];
}

} // namespace

std::string_view rawValue(SimChipModuleKind kind)
{
    return factsOf(kind).displayName;
}

// For example, "L2 Cache Tile" gives l2CacheTile, while "l2 cache tile" gives nullopt.
std::optional<SimChipModuleKind> fromRawValue(std::string_view rawValue)
{
    for (const SimChipModuleKind kind : allCases) {
        if (factsOf(kind).displayName == rawValue) {
            return kind;
        }
    }
    return std::nullopt;
}

double baseFlops(SimChipModuleKind kind)
{
    return factsOf(kind).baseFlops;
}

double multBonus(SimChipModuleKind kind)
{
    return factsOf(kind).multBonus;
}

double wattsDraw(SimChipModuleKind kind)
{
    return factsOf(kind).wattsDraw;
}

std::int64_t shopCostUSD(SimChipModuleKind kind)
{
    return factsOf(kind).shopCostUSD;
}

json::Value toJSON(SimChipModuleKind kind)
{
    return json::Value(std::string(rawValue(kind)));
}

SimChipModuleKind decodeRawValue(std::string_view rawValue, std::string_view codingPath)
{
    if (const std::optional<SimChipModuleKind> kind = fromRawValue(rawValue)) {
        return *kind;
    }
    throw json::DecodingError(json::DecodingErrorKind::dataCorrupted, std::string(codingPath),
                              "Cannot initialize SimChipModuleKind from invalid String value " +
                                  std::string(rawValue));
}

// A value that is not a string fails inside json::as before any name lookup.
SimChipModuleKind fromJSON(const json::Value& value, std::string_view codingPath)
{
    return decodeRawValue(json::as<std::string>(value, codingPath), codingPath);
}

} // namespace SimChipModuleKinds
