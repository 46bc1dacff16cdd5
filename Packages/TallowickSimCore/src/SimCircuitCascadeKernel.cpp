/*
 * Scores a chip board in reading order. A copy of the chips is stable-sorted by row, then column.
 * Each chip adds tier-scaled compute, and its multiplier bonus compounds into a running
 * multiplier. That bonus is boosted by at most one synergy chosen from the kinds of its orthogonal
 * neighbours. Power is summed with cooling modules left unscaled. At the end, net power is
 * floored, turned into a die temperature, and an overheated die keeps only 55% of its compute.
 */
#include "TallowickSimCore/SimCircuitCascadeKernel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace SimCircuitCascadeKernel {

namespace {

using Kind = SimChipModuleKind;

constexpr double tierStep = 0.65;
constexpr double lowestNetWatts = 4.0;
constexpr double degreesPerWatt = 1.12;
constexpr double throttleTempC = 95.0;
constexpr double throttledShare = 0.55;

struct Synergy {
    double factor;
    const char* name;
};

// Each synergy label spells out its own factor, so the steps show it without a lookup.
constexpr Synergy zeroStallFeed{1.85, "ZERO-STALL L2 FEED (\u00D71.85)"};
constexpr Synergy subZeroOverclock{2.10, "SUB-ZERO OVERCLOCK (\u00D72.10)"};
constexpr Synergy opticalMeshBus{1.75, "OPTICAL MESH BUS (\u00D71.75)"};
constexpr Synergy entangledTensorCascade{2.50, "ENTANGLED TENSOR CASCADE (\u00D72.50)"};
constexpr Synergy pairedSiliconCluster{1.35, "PAIRED SILICON CLUSTER (\u00D71.35)"};

// Whether two coordinates differ by exactly one, without overflowing at the ends of the range.
bool differByOne(std::int64_t first, std::int64_t second)
{
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    return (first < largest && first + 1 == second) || (second < largest && second + 1 == first);
}

// Chips sharing an id are never neighbours, and neither are two chips on the same cell. Diagonal
// chips do not count.
bool areNeighbours(const SimPlacedChip& chip, const SimPlacedChip& other)
{
    if (chip.id == other.id) {
        return false;
    }
    return (chip.row == other.row && differByOne(chip.col, other.col)) ||
           (chip.col == other.col && differByOne(chip.row, other.row));
}

// One entry per adjacent chip, so duplicates are kept; photonicBridge counts them.
std::vector<Kind> neighbourKinds(const SimPlacedChip& chip, std::span<const SimPlacedChip> board)
{
    std::vector<Kind> kinds;
    for (const SimPlacedChip& other : board) {
        if (areNeighbours(chip, other)) {
            kinds.push_back(other.kind);
        }
    }
    return kinds;
}

bool anyOf(const std::vector<Kind>& kinds, Kind first, Kind second)
{
    return std::any_of(kinds.begin(), kinds.end(),
                       [&](Kind kind) { return kind == first || kind == second; });
}

// The kind-specific synergy is tried first. Only if it fails does a same-kind neighbour give the
// paired cluster. For example, a Tensor Core next to another Tensor Core but no L2 tile gets
// ×1.35.
const Synergy* synergyOf(Kind kind, const std::vector<Kind>& neighbours)
{
    switch (kind) {
    case Kind::amxTensorCore:
        // Passing the same kind twice checks for a single kind.
        if (anyOf(neighbours, Kind::l2CacheTile, Kind::l2CacheTile)) {
            return &zeroStallFeed;
        }
        break;
    case Kind::overclockBus:
        if (anyOf(neighbours, Kind::cryoHeatPipe, Kind::superconductor)) {
            return &subZeroOverclock;
        }
        break;
    case Kind::photonicBridge:
        // Any two neighbours qualify, whatever their kinds.
        if (neighbours.size() >= 2) {
            return &opticalMeshBus;
        }
        break;
    case Kind::quantumJunction:
        if (anyOf(neighbours, Kind::superconductor, Kind::amxTensorCore)) {
            return &entangledTensorCascade;
        }
        break;
    default:
        break;
    }
    if (anyOf(neighbours, kind, kind)) {
        return &pairedSiliconCluster;
    }
    return nullptr;
}

// (tier − 1) × 0.65 + 1, the difference taken in integers; the one tier whose difference does
// not fit takes it in doubles, which rounds to the same value.
double tierScale(std::int64_t tier)
{
    const double difference = tier > std::numeric_limits<std::int64_t>::min()
                                  ? static_cast<double>(tier - 1)
                                  : static_cast<double>(tier) - 1.0;
    return difference * tierStep + 1.0;
}

bool isCooling(Kind kind)
{
    return kind == Kind::cryoHeatPipe || kind == Kind::superconductor;
}

} // namespace

SimCascadeEvaluation evaluateBoard(std::span<const SimPlacedChip> chips, double ambientTempC,
                                   double relicMultiplier)
{
    std::vector<SimPlacedChip> ordered(chips.begin(), chips.end());
    // The stable sort keeps the input order for chips that share a cell.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const SimPlacedChip& left, const SimPlacedChip& right) {
                         if (left.row != right.row) {
                             return left.row < right.row;
                         }
                         return left.col < right.col;
                     });

    // For example, a relic of 0.5 starts the multiplier at 1.
    double multiplier = std::max(relicMultiplier, 1.0);
    double flops = 0.0;
    double watts = 0.0;
    SimCascadeEvaluation evaluation;

    for (const SimPlacedChip& chip : ordered) {
        const double scale = tierScale(chip.tier);
        const double added = scale * SimChipModuleKinds::baseFlops(chip.kind);

        double applied = SimChipModuleKinds::multBonus(chip.kind);
        std::optional<std::string> synergyName;
        if (const Synergy* synergy = synergyOf(chip.kind, neighbourKinds(chip, ordered))) {
            applied = applied * synergy->factor;
            synergyName = synergy->name;
            evaluation.synergyCount += 1;
        }

        flops = flops + added;
        // For example, a lone tier-1 Transistor Array adds 120 GFLOPS at ×1.25, so its running
        // total is round(150) = 150.
        multiplier = multiplier * applied;
        // The cooling modules cool by their plain amount, whatever their tier.
        const double power = isCooling(chip.kind)
                                 ? SimChipModuleKinds::wattsDraw(chip.kind)
                                 : scale * SimChipModuleKinds::wattsDraw(chip.kind);
        watts = watts + power;

        evaluation.steps.push_back(SimCascadeChainStep{
            .chipID = chip.id,
            .row = chip.row,
            .col = chip.col,
            .label = std::string(SimChipModuleKinds::rawValue(chip.kind)),
            .addedFlops = added,
            .appliedMult = applied,
            .runningTotalGFLOPS = std::round(flops * multiplier),
            .synergyName = std::move(synergyName),
        });
    }

    // Cooling can push the sum below 4 W but never below this floor. At an ambient of 25 °C, 18 W
    // gives 25 + 20.16 = 45.16 °C. Throttling starts above 62.5 W.
    evaluation.netWatts = std::max(watts, lowestNetWatts);
    evaluation.dieTempC = ambientTempC + evaluation.netWatts * degreesPerWatt;
    evaluation.thermalThrottled = evaluation.dieTempC > throttleTempC;
    // Only the final total is throttled; the step running totals are not.
    evaluation.totalGFLOPS =
        std::round(flops * multiplier * (evaluation.thermalThrottled ? throttledShare : 1.0));
    evaluation.totalMultiplier = multiplier;
    return evaluation;
}

} // namespace SimCircuitCascadeKernel
