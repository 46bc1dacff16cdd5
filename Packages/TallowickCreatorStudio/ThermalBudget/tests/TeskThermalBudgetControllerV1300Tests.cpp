/*
 * Tests the thermal budget controller's tier choice, its per-tier rows, reading the state through
 * a source, and exact tier names. It also tests the JSON coding of render profiles and draw-call
 * receipts, which must require every key, report the failing coding path, and reject wrong letter
 * case and fractional integers.
 */
#include "TallowickCreatorStudio/ThermalBudget/TeskDrawCallAuditReceiptV1300.h"

#include "platform/json/Json.h"
#include "TallowickCreatorStudio/ThermalBudget/TeskThermalBudgetControllerV1300.h"

#include "RawValueRoundTrip.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

namespace fs = std::filesystem;
namespace json = platform::json;
using platform::ThermalState;
using Controller = TeskThermalBudgetControllerV1300;
using Tier = TeskThermalTierV1300;

TEST(TeskThermalBudgetControllerV1300, PicksTheFirstTierWhoseConditionHolds)
{
    // A NaN frame time is treated as slow and lands in warmBalanced.
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        ThermalState state;
        bool lowPower;
        double frameMs;
        Tier tier;
    };
    // The 22.0 ms case stays coolNominal and the 22.01 ms case does not, which fixes the threshold
    // as inclusive.
    const Case cases[] = {
        {"critical beats low power and fast frames", ThermalState::critical, true, 5.0,
         Tier::criticalCoolDown},
        {"critical", ThermalState::critical, false, 40.0, Tier::criticalCoolDown},
        {"serious, fast", ThermalState::serious, false, 5.0, Tier::hotConservation},
        {"serious, slow", ThermalState::serious, false, 80.0, Tier::hotConservation},
        {"nominal in low power", ThermalState::nominal, true, 5.0, Tier::hotConservation},
        {"fair in low power", ThermalState::fair, true, 5.0, Tier::hotConservation},
        {"fair, fast", ThermalState::fair, false, 8.0, Tier::warmBalanced},
        {"nominal at 22.01 ms", ThermalState::nominal, false, 22.01, Tier::warmBalanced},
        {"nominal, no frame time", ThermalState::nominal, false, notANumber, Tier::warmBalanced},
        {"nominal at 22.0 ms", ThermalState::nominal, false, 22.0, Tier::coolNominal},
        {"nominal, idle", ThermalState::nominal, false, 0.0, Tier::coolNominal},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(
            Controller::evaluateProfile(testCase.state, testCase.lowPower, testCase.frameMs).tier,
            testCase.tier)
            << testCase.name;
    }
}

TEST(TeskThermalBudgetControllerV1300, GivesEachTierItsRow)
{
    // These rows repeat the table in profileOf field for field, so a change to one tier's budget
    // must be made in both places.
    const TeskThermalRenderProfileV1300 expected[] = {
        {Tier::criticalCoolDown, 30, false, 1.0, 512, false, 0.0, 4, 12.0f, 0, 0},
        {Tier::hotConservation, 45, false, 1.25, 512, true, 0.0, 6, 16.0f, 1, 1},
        {Tier::warmBalanced, 60, false, 1.45, 1024, true, 0.0, 9, 21.0f, 2, 2},
        {Tier::coolNominal, 60, false, 1.65, 1024, true, 0.0, 12, 26.0f, 4, 4},
    };
    EXPECT_EQ(Controller::evaluateProfile(ThermalState::critical, false, 10.0), expected[0]);
    EXPECT_EQ(Controller::evaluateProfile(ThermalState::serious, false, 10.0), expected[1]);
    EXPECT_EQ(Controller::evaluateProfile(ThermalState::fair, false, 10.0), expected[2]);
    EXPECT_EQ(Controller::evaluateProfile(ThermalState::nominal, false, 10.0), expected[3]);
}

TEST(TeskThermalBudgetControllerV1300, ReadsTheThermalStateFromItsSource)
{
    // The lambda stands in for the platform source; serious maps to hotConservation.
    EXPECT_EQ(
        Controller::evaluateCurrentProfile(false, 10.0, [] { return ThermalState::serious; }).tier,
        Tier::hotConservation);

    // A zone past its critical trip point, read the way the process reads /sys.
    const TemporaryFolder folder;
    const fs::path& root = folder.path();
    const fs::path zone = root / "class" / "thermal" / "thermal_zone0";
    fs::create_directories(zone);
    // The zone's temperature is above its critical trip point, so the state read from this folder
    // is critical.
    std::ofstream(zone / "temp") << "106000\n";
    std::ofstream(zone / "trip_point_0_type") << "critical\n";
    std::ofstream(zone / "trip_point_0_temp") << "105000\n";
    // The lambda captures the folder path by reference and reads the files on every call, so
    // rewriting temp below changes the result.
    const auto sysfs = [&] {
        return platform::ProcessInfo::thermalState(root);
    };
    EXPECT_EQ(Controller::evaluateCurrentProfile(false, 10.0, sysfs).tier, Tier::criticalCoolDown);
    std::ofstream(zone / "temp") << "40000\n";
    // At 40000, below the trip point, the state reads as nominal and the 10 ms frame gives
    // coolNominal; low power alone then raises it to hotConservation.
    EXPECT_EQ(Controller::evaluateCurrentProfile(false, 10.0, sysfs).tier, Tier::coolNominal);
    EXPECT_EQ(Controller::evaluateCurrentProfile(true, 10.0, sysfs).tier, Tier::hotConservation);
}

TEST(TeskThermalBudgetControllerV1300, NamesTiersByTheirExactRawValue)
{
    // Each tier's exact name, followed by spellings that must be rejected: another letter case and
    // the empty string.
    const RawValueTable<Tier, std::string_view> table{
        {
            {Tier::coolNominal, "coolNominal"},
            {Tier::warmBalanced, "warmBalanced"},
            {Tier::hotConservation, "hotConservation"},
            {Tier::criticalCoolDown, "criticalCoolDown"},
        },
        {"CoolNominal", "coolnominal", ""},
    };
    expectRawValueRoundTrip(
        table, allThermalTiers, [](Tier tier) { return rawValue(tier); }, thermalTierFromRawValue);
    for (const Tier tier : allThermalTiers) {
        // Encoding each tier to JSON and decoding it back gives the same tier.
        EXPECT_EQ(thermalTierFromJSON(toJSON(tier)), tier);
    }
}

TEST(TeskThermalBudgetControllerV1300, CodesAProfileWithEveryKeyRequired)
{
    const auto profile = Controller::evaluateProfile(ThermalState::fair, false, 10.0);
    const json::Value encoded = profile.toJSON();
    EXPECT_EQ(encoded["tier"], "warmBalanced");
    // The 21 m cull distance encodes without a fractional part.
    EXPECT_EQ(json::encodeCompact(encoded["actorCullDistanceMeters"]), "21");
    // Pretty encoding, parsing and decoding return an equal profile.
    EXPECT_EQ(TeskThermalRenderProfileV1300::fromJSON(json::decode(json::encodePretty(encoded))),
              profile);

    json::Value missingHair = encoded;
    missingHair.erase("hairSimBudget");
    try {
        TeskThermalRenderProfileV1300::fromJSON(missingHair);
        ADD_FAILURE() << "decoded without hairSimBudget";
    } catch (const json::DecodingError& error) {
        // A missing key reports keyNotFound, with the key's name as the coding path.
        EXPECT_EQ(error.kind(), json::DecodingErrorKind::keyNotFound);
        EXPECT_EQ(error.codingPath(), "hairSimBudget");
    }

    json::Value wrongCase = encoded;
    wrongCase["tier"] = "WarmBalanced";
    try {
        TeskThermalRenderProfileV1300::fromJSON(wrongCase);
        ADD_FAILURE() << "decoded a tier in the wrong letter case";
    } catch (const json::DecodingError& error) {
        // An unknown tier name reports dataCorrupted at "tier".
        EXPECT_EQ(error.kind(), json::DecodingErrorKind::dataCorrupted);
        EXPECT_EQ(error.codingPath(), "tier");
    }

    json::Value fractionalBudget = encoded;
    fractionalBudget["clothSimBudget"] = 1.5;
    // clothSimBudget is an integer field, so 1.5 does not decode.
    EXPECT_THROW(TeskThermalRenderProfileV1300::fromJSON(fractionalBudget), json::DecodingError);
}

TEST(TeskDrawCallAuditReceiptV1300, CodesWithEveryKeyRequired)
{
    const TeskDrawCallAuditReceiptV1300 receipt{10, 3, 3.3, 120};
    const json::Value encoded = receipt.toJSON();
    // The compact encoding keeps the keys in field order, which this exact string comparison
    // depends on.
    EXPECT_EQ(json::encodeCompact(encoded),
              R"({"rawNodeCount":10,"batchedChunkCount":3,"reductionFactor":3.3,)"
              R"("totalTrianglesApprox":120})");
    EXPECT_EQ(TeskDrawCallAuditReceiptV1300::fromJSON(encoded), receipt);
    // Removing any one key must make decoding fail.
    for (const auto& item : encoded.items()) {
        json::Value missing = encoded;
        missing.erase(item.key());
        EXPECT_THROW(TeskDrawCallAuditReceiptV1300::fromJSON(missing), json::DecodingError)
            << item.key();
    }
}
