/*
 * Runs the engine's built-in loopback self-test and checks its figures, its pass flag and its JSON
 * encoding, then checks the verdict rule against boundary cases. The audit needs no input, so its
 * numbers are fixed and compared exactly or within small tolerances.
 */
#include "TallowickCreatorStudio/CoopVoice/TeskLive3DProximityVoiceEngineV1170.h"

#include "platform/json/Json.h"

#include <gtest/gtest.h>

namespace {

TEST(TeskLiveVoiceLoopbackAudit, BuiltInRunGivesTheKnownFiguresAndEncodes)
{
    const TeskLiveVoiceLoopbackAuditV1170 audit =
        TeskLive3DProximityVoiceEngineV1170::runSelfTestLoopbackVerification();
    EXPECT_EQ(audit.rawPCMBytes, 1920);
    EXPECT_EQ(audit.adpcmPacketBytes, 492);
    // 1920 / 492 ≈ 3.902, so an exact 3.9 means the ratio is kept to one decimal.
    EXPECT_DOUBLE_EQ(audit.compressionRatio, 3.9);
    EXPECT_DOUBLE_EQ(audit.decodedSNRDB, 19.3);
    EXPECT_NEAR(audit.spatialLeftRMS, 0.001179f, 2e-5f);
    EXPECT_NEAR(audit.spatialRightRMS, 0.08343f, 2e-4f);
    EXPECT_NEAR(audit.wallOccludedCutoffHz, 1126.4f, 1e-3f);
    EXPECT_TRUE(audit.packetRoundTripOK);
    EXPECT_TRUE(audit.passed);
    const std::string text = platform::json::encodePretty(audit.toJson());
    // The pretty encoding puts " : " between key and value, so this checks the stored ratio is
    // written as the plain 3.9.
    EXPECT_NE(text.find("\"compressionRatio\" : 3.9"), std::string::npos) << text;
}

TEST(TeskLiveVoiceLoopbackAudit, VerdictBoundaries)
{
    struct Case {
        const char* name;
        float left;
        float right;
        double snr;
        double ratio;
        bool roundTrip;
        bool passes;
    };
    // Ratio 3.4 and SNR 18 pass while ratio 3.39 fails. Equal channels and a left at half the
    // right both fail.
    const Case cases[] = {
        {"all good", 0.001f, 0.08f, 19.3, 3.9, true, true},
        {"ratio exactly 3.4", 0.001f, 0.08f, 19.3, 3.4, true, true},
        {"snr exactly 18", 0.001f, 0.08f, 18.0, 3.9, true, true},
        {"equal channels", 0.05f, 0.05f, 19.3, 3.9, true, false},
        {"left just half the right", 0.04f, 0.08f, 19.3, 3.9, true, false},
        {"nothing decoded", 0.0f, 0.0f, 0.0, 3.9, true, false},
        {"packet broken", 0.001f, 0.08f, 19.3, 3.9, false, false},
        {"ratio too low", 0.001f, 0.08f, 19.3, 3.39, true, false},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(TeskLiveVoiceLoopbackAuditV1170::verdict(testCase.left, testCase.right,
                                                           testCase.snr, testCase.ratio,
                                                           testCase.roundTrip),
                  testCase.passes)
            << testCase.name;
    }
}

} // namespace
