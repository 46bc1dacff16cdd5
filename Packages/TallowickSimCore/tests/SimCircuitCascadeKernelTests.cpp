/*
 * Checks the circuit cascade kernel on fixed boards: the per-kind facts and display names, the
 * tier floor on placed chips, and evaluateBoard's ordered chain of steps, synergy choice, watts,
 * die temperature, throttling and JSON records. Two shared helpers support the tests: proofBoard
 * builds a reference board, and stepOf looks up a step by chip id. Every expected number is worked
 * out by hand from the kind table, so changing any factor in the kernel shows up here as a
 * mismatch.
 */
#include "TallowickSimCore/SimCircuitCascadeKernel.h"
#include "platform/json/Json.h"

#include "RawValueRoundTrip.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace json = platform::json;

namespace {

using Kind = SimChipModuleKind;

// Five tier-1 chips whose adjacencies trigger three synergies; they are listed in a different
// order from the row-major order the kernel walks, which the chain test relies on.
std::vector<SimPlacedChip> proofBoard()
{
    return {
        SimPlacedChip("s1", Kind::l2CacheTile, 1, 1, 1),
        SimPlacedChip("s2", Kind::amxTensorCore, 1, 2, 1),
        SimPlacedChip("s3", Kind::cryoHeatPipe, 2, 2, 1),
        SimPlacedChip("s4", Kind::overclockBus, 2, 1, 1),
        SimPlacedChip("s5", Kind::quantumJunction, 0, 2, 1),
    };
}

// Linear search that returns the first step with the id, so duplicate ids give the earliest in
// chain order; a missing id throws std::out_of_range rather than returning a dangling reference.
const SimCascadeChainStep& stepOf(const SimCascadeEvaluation& evaluation, const std::string& id)
{
    for (const SimCascadeChainStep& step : evaluation.steps) {
        if (step.chipID == id) {
            return step;
        }
    }
    throw std::out_of_range(id);
}

TEST(SimChipModuleKind, DisplayNamesAndFactsOfEveryKind)
{
    struct Row {
        Kind kind;
        const char* rawValue;
        double baseFlops, multBonus, wattsDraw;
        std::int64_t shopCostUSD;
    };
    // Each row pairs a kind with its display name and four numeric facts, all compared with exact
    // equality, so these literals must match the kernel's table to the last digit.
    const std::vector<Row> rows{
        {Kind::transistorArray, "Transistor Array", 120, 1.25, 4, 3},
        {Kind::l2CacheTile, "L2 Cache Tile", 240, 1.6, 5.5, 5},
        {Kind::amxTensorCore, "AMX Tensor Core", 650, 2.4, 14, 8},
        {Kind::cryoHeatPipe, "Cryo Heat-Pipe", 40, 1.15, -16, 6},
        {Kind::overclockBus, "Overclock Bus", 180, 2.8, 18, 7},
        {Kind::photonicBridge, "Photonic Bridge", 310, 2.1, 7, 9},
        {Kind::quantumJunction, "Quantum Junction", 920, 3.5, 22, 14},
        {Kind::superconductor, "Superconductor Rail", 410, 2.25, -8, 11},
    };
    // Starts with no valid cases; the second list holds spellings that are not any raw value:
    // empty, lower-case, cut short and with a trailing space.
    RawValueTable<Kind, std::string_view> table{
        {}, {"", "amx tensor core", "Superconductor", "L2 Cache Tile "}};
    for (const Row& row : rows) {
        table.cases.emplace_back(row.kind, row.rawValue);
    }
    expectRawValueRoundTrip(table, SimChipModuleKinds::allCases, SimChipModuleKinds::rawValue,
                            SimChipModuleKinds::fromRawValue);
    for (const Row& row : rows) {
        EXPECT_EQ(SimChipModuleKinds::baseFlops(row.kind), row.baseFlops);
        EXPECT_EQ(SimChipModuleKinds::multBonus(row.kind), row.multBonus);
        EXPECT_EQ(SimChipModuleKinds::wattsDraw(row.kind), row.wattsDraw);
        EXPECT_EQ(SimChipModuleKinds::shopCostUSD(row.kind), row.shopCostUSD);
    }
}

TEST(SimPlacedChip, InitialiserRaisesTheTierToOne)
{
    // Tiers at or below zero are stored as 1 and higher tiers are kept, e.g. −3 becomes 1 while 4
    // stays 4.
    for (const auto& [tier, stored] :
         std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 1}, {-3, 1}, {1, 1}, {4, 4}}) {
        EXPECT_EQ(SimPlacedChip("c", Kind::overclockBus, 0, 0, tier).tier, stored) << tier;
    }
}

TEST(SimCircuitCascadeKernel, EmptyBoard)
{
    // The total multiplier here is the relic value raised to at least 1: 0.5 gives 1 and 3.0 gives
    // 3.
    for (const auto& [relic, multiplier] :
         std::vector<std::pair<double, double>>{{1.0, 1.0}, {0.5, 1.0}, {3.0, 3.0}}) {
        const SimCascadeEvaluation evaluation =
            SimCircuitCascadeKernel::evaluateBoard({}, 20.0, relic);
        EXPECT_EQ(evaluation.totalGFLOPS, 0.0);
        EXPECT_EQ(evaluation.totalMultiplier, multiplier) << relic;
        // An empty board still reports 4 W, and the die temperature is ambient + netWatts × 1.12:
        // 20 + 4 × 1.12 = 24.48.
        EXPECT_EQ(evaluation.netWatts, 4.0);
        EXPECT_DOUBLE_EQ(evaluation.dieTempC, 24.48);
        EXPECT_FALSE(evaluation.thermalThrottled);
        EXPECT_EQ(evaluation.synergyCount, 0);
        EXPECT_TRUE(evaluation.steps.empty());
    }
}

TEST(SimCircuitCascadeKernel, ProofBoardChainOfSteps)
{
    const SimCascadeEvaluation evaluation =
        SimCircuitCascadeKernel::evaluateBoard(proofBoard(), 32.0, 1.0);
    struct Expected {
        const char* id;
        const char* label;
        double added, applied, runningTotal;
        std::optional<std::string> synergy;
    };
    // Steps run in row-major order, so s5 on row 0 comes first. A running total is the sum of
    // added flops times the product of applied multipliers, rounded: after s1, (920 + 240) × 8.75
    // × 1.6 = 16240; after s2, 1810 × 62.16 = 112509.6 → 112510. An applied multiplier is the
    // kind's bonus times its synergy factor, e.g. 3.5 × 2.50 = 8.75.
    const std::vector<Expected> expected{
        {"s5", "Quantum Junction", 920, 8.75, 8050, "ENTANGLED TENSOR CASCADE (\u00D72.50)"},
        {"s1", "L2 Cache Tile", 240, 1.6, 16240, std::nullopt},
        {"s2", "AMX Tensor Core", 650, 4.44, 112510, "ZERO-STALL L2 FEED (\u00D71.85)"},
        {"s4", "Overclock Bus", 180, 5.88, 727347, "SUB-ZERO OVERCLOCK (\u00D72.10)"},
        {"s3", "Cryo Heat-Pipe", 40, 1.15, 853262, std::nullopt},
    };
    ASSERT_EQ(evaluation.steps.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        const SimCascadeChainStep& step = evaluation.steps[index];
        EXPECT_EQ(step.chipID, expected[index].id);
        EXPECT_EQ(step.label, expected[index].label);
        EXPECT_EQ(step.addedFlops, expected[index].added);
        EXPECT_DOUBLE_EQ(step.appliedMult, expected[index].applied);
        EXPECT_EQ(step.runningTotalGFLOPS, expected[index].runningTotal);
        EXPECT_EQ(step.synergyName, expected[index].synergy);
    }
    EXPECT_EQ(evaluation.steps[0].row, 0);
    EXPECT_EQ(evaluation.steps[0].col, 2);
    EXPECT_EQ(evaluation.totalGFLOPS, 853262.0);
    // The total multiplier is the product of all five applied multipliers: 8.75 × 1.6 × 4.44 ×
    // 5.88 × 1.15 = 420.32592, and 2030 × 420.32592 rounds to 853262.
    EXPECT_NEAR(evaluation.totalMultiplier, 420.32592, 1e-9);
    // Net watts is the plain sum of the draws, including the heat pipe's −16: 5.5 + 14 − 16 + 18 +
    // 22 = 43.5. That gives 32 + 43.5 × 1.12 = 80.72, which is still unthrottled.
    EXPECT_DOUBLE_EQ(evaluation.netWatts, 43.5);
    EXPECT_DOUBLE_EQ(evaluation.dieTempC, 80.72);
    EXPECT_FALSE(evaluation.thermalThrottled);
    EXPECT_EQ(evaluation.synergyCount, 3);
}

TEST(SimCircuitCascadeKernel, ThrottledBoardScalesOnlyTheFinalTotal)
{
    const std::vector<SimPlacedChip> board{
        SimPlacedChip("A", Kind::quantumJunction, 0, 0, 3),
        SimPlacedChip("B", Kind::quantumJunction, 0, 1, 3),
        SimPlacedChip("C", Kind::overclockBus, 1, 0, 2),
        SimPlacedChip("D", Kind::amxTensorCore, 1, 1, 1),
    };
    const SimCascadeEvaluation evaluation = SimCircuitCascadeKernel::evaluateBoard(board, 40, 2);
    EXPECT_EQ(stepOf(evaluation, "A").synergyName, "PAIRED SILICON CLUSTER (\u00D71.35)");
    EXPECT_EQ(stepOf(evaluation, "B").synergyName, "ENTANGLED TENSOR CASCADE (\u00D72.50)");
    EXPECT_EQ(stepOf(evaluation, "C").synergyName, std::nullopt);
    EXPECT_EQ(stepOf(evaluation, "D").synergyName, std::nullopt);
    // The draws grow with tier: 22 × 2.3 twice, plus 18 × 1.65, plus 14, sums to 144.9. Then 40 +
    // 144.9 × 1.12 = 202.288, which trips the throttle.
    EXPECT_DOUBLE_EQ(evaluation.netWatts, 144.9);
    EXPECT_DOUBLE_EQ(evaluation.dieTempC, 202.288);
    EXPECT_TRUE(evaluation.thermalThrottled);
    EXPECT_EQ(evaluation.steps.back().runningTotalGFLOPS, 2877763.0);
    // Throttling leaves the chain alone and scales only the total: 2877763 × 0.55 = 1582769.65,
    // rounded to 1582770.
    EXPECT_EQ(evaluation.totalGFLOPS, 1582770.0);
}

TEST(SimCircuitCascadeKernel, EachChipTakesTheFirstSynergyThatHolds)
{
    struct Case {
        const char* name;
        std::vector<SimPlacedChip> board;
        std::optional<std::string> synergyOfX;
    };
    // The first case holds for both the cache feed and a tensor-core pair, and the cache feed
    // wins. The last cases check that adjacency means exactly one orthogonal step, that the two
    // ends of the coordinate range do not wrap into neighbours, and that a chip sharing X's id is
    // not counted.
    const std::vector<Case> cases{
        {"tensor core beside cache and tensor core takes the cache feed",
         {SimPlacedChip("X", Kind::amxTensorCore, 1, 1, 1),
          SimPlacedChip("l2", Kind::l2CacheTile, 1, 2, 1),
          SimPlacedChip("amx", Kind::amxTensorCore, 0, 1, 1)},
         "ZERO-STALL L2 FEED (\u00D71.85)"},
        {"tensor core beside a tensor core pairs",
         {SimPlacedChip("X", Kind::amxTensorCore, 1, 1, 1),
          SimPlacedChip("amx", Kind::amxTensorCore, 1, 0, 1)},
         "PAIRED SILICON CLUSTER (\u00D71.35)"},
        {"bridge beside one bridge pairs",
         {SimPlacedChip("X", Kind::photonicBridge, 1, 1, 1),
          SimPlacedChip("bridge", Kind::photonicBridge, 2, 1, 1)},
         "PAIRED SILICON CLUSTER (\u00D71.35)"},
        {"bridge with two neighbours of any kinds meshes",
         {SimPlacedChip("X", Kind::photonicBridge, 1, 1, 1),
          SimPlacedChip("bridge", Kind::photonicBridge, 2, 1, 1),
          SimPlacedChip("bus", Kind::transistorArray, 1, 0, 1)},
         "OPTICAL MESH BUS (\u00D71.75)"},
        {"bus beside a superconductor overclocks",
         {SimPlacedChip("X", Kind::overclockBus, 1, 1, 1),
          SimPlacedChip("rail", Kind::superconductor, 1, 2, 1)},
         "SUB-ZERO OVERCLOCK (\u00D72.10)"},
        {"junction beside a superconductor entangles",
         {SimPlacedChip("X", Kind::quantumJunction, 1, 1, 1),
          SimPlacedChip("rail", Kind::superconductor, 0, 1, 1)},
         "ENTANGLED TENSOR CASCADE (\u00D72.50)"},
        {"diagonal chips are no neighbours",
         {SimPlacedChip("X", Kind::transistorArray, 1, 1, 1),
          SimPlacedChip("other", Kind::transistorArray, 2, 2, 1)},
         std::nullopt},
        {"chips on the same cell are no neighbours",
         {SimPlacedChip("X", Kind::transistorArray, 1, 1, 1),
          SimPlacedChip("other", Kind::transistorArray, 1, 1, 1)},
         std::nullopt},
        {"a chip sharing the id is no neighbour",
         {SimPlacedChip("X", Kind::transistorArray, 1, 1, 1),
          SimPlacedChip("X", Kind::transistorArray, 1, 2, 1)},
         std::nullopt},
        {"neighbours at the top of the coordinate range",
         {SimPlacedChip("X", Kind::transistorArray, std::numeric_limits<std::int64_t>::max(), 0, 1),
          SimPlacedChip("other", Kind::transistorArray,
                        std::numeric_limits<std::int64_t>::max() - 1, 0, 1)},
         "PAIRED SILICON CLUSTER (\u00D71.35)"},
        {"the two ends of the coordinate range are far apart",
         {SimPlacedChip("X", Kind::transistorArray, std::numeric_limits<std::int64_t>::max(), 0, 1),
          SimPlacedChip("other", Kind::transistorArray, std::numeric_limits<std::int64_t>::min(), 0,
                        1)},
         std::nullopt},
    };
    for (const Case& testCase : cases) {
        const SimCascadeEvaluation evaluation =
            SimCircuitCascadeKernel::evaluateBoard(testCase.board, 20.0, 1.0);
        // Every chip yields a step, whether or not it forms a synergy.
        EXPECT_EQ(evaluation.steps.size(), testCase.board.size()) << testCase.name;
        // Uses the first step when it is X and otherwise searches by id; with two chips named X,
        // both paths give the one at column 1.
        const SimCascadeChainStep& step =
            evaluation.steps[0].chipID == "X" ? evaluation.steps[0] : stepOf(evaluation, "X");
        EXPECT_EQ(step.synergyName, testCase.synergyOfX) << testCase.name;
    }
}

TEST(SimCircuitCascadeKernel, SameCellKeepsInputOrderAndCoolersIgnoreTheirTier)
{
    const std::vector<SimPlacedChip> board{
        SimPlacedChip("second", Kind::quantumJunction, 0, 0, 1),
        SimPlacedChip("first", Kind::quantumJunction, -1, 5, 1),
        SimPlacedChip("third", Kind::cryoHeatPipe, 0, 0, 5),
    };
    // Ambient 0 and relic 1. The tie at (0, 0) keeps input order, so "second" comes before
    // "third", while "first" on row −1 leads.
    const SimCascadeEvaluation evaluation = SimCircuitCascadeKernel::evaluateBoard(board, 0, 1);
    ASSERT_EQ(evaluation.steps.size(), 3u);
    EXPECT_EQ(evaluation.steps[0].chipID, "first");
    EXPECT_EQ(evaluation.steps[1].chipID, "second");
    EXPECT_EQ(evaluation.steps[2].chipID, "third");
    // Tier 5 scales the compute by 3.6 but not the cooling: 22 + 22 − 16.
    EXPECT_DOUBLE_EQ(evaluation.steps[2].addedFlops, 3.6 * 40.0);
    EXPECT_DOUBLE_EQ(evaluation.netWatts, 28.0);
}

TEST(SimCircuitCascadeKernel, RecordsJsonRoundTrip)
{
    const SimCascadeEvaluation evaluation =
        SimCircuitCascadeKernel::evaluateBoard(proofBoard(), 32.0, 1.0);
    // Encoding to compact text and decoding it again makes the round trip pass through the text
    // form.
    const json::Value encoded = json::decode(json::encodeCompact(evaluation.toJSON()));
    EXPECT_EQ(SimCascadeEvaluation::fromJSON(encoded), evaluation);
    // A step without synergy has no key for it; null reads as no synergy too.
    EXPECT_FALSE(encoded["steps"][1].contains("synergyName"));
    json::Value nullSynergy = encoded["steps"][1];
    nullSynergy["synergyName"] = nullptr;
    EXPECT_EQ(SimCascadeChainStep::fromJSON(nullSynergy), evaluation.steps[1]);

    const SimPlacedChip chip("z9", Kind::superconductor, -2, 7, 3);
    const json::Value chipJSON = chip.toJSON();
    // Chip kinds serialise under their display name.
    EXPECT_EQ(chipJSON["kind"], "Superconductor Rail");
    EXPECT_EQ(SimPlacedChip::fromJSON(chipJSON), chip);
    json::Value unknownKind = chipJSON;
    unknownKind["kind"] = "Flux Capacitor";
    // An unknown kind name must throw a DecodingError marked data-corrupted at the "kind" key;
    // ADD_FAILURE catches a return that did not throw.
    try {
        SimPlacedChip::fromJSON(unknownKind);
        ADD_FAILURE();
    } catch (const json::DecodingError& error) {
        EXPECT_EQ(error.kind(), json::DecodingErrorKind::dataCorrupted);
        EXPECT_EQ(error.codingPath(), "kind");
    }
}

} // namespace
