/*
 * Checks the pure parts of the telemetry without any network: how sanitizeToken maps free text to
 * tokens, and how distill picks the stage, hook, friction and duration bucket. It also checks that
 * event equality and hashing follow both kind and name, and the exact JSON written and read for
 * the session signal and the heartbeat. The token and distill cases are table-driven: each row's
 * name becomes the test's name, and PrintTo shows a failing row readably.
 */
#include "telemetry/CompressedSessionSignal.h"

#include "platform/json/Json.h"
#include "telemetry/HeartbeatBody.h"
#include "telemetry/TallowickSessionDistiller.h"
#include "telemetry/TallowickTelemetryEvent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

namespace json = platform::json;
using telemetry::CompressedSessionSignal;
using telemetry::HeartbeatBody;
using telemetry::TallowickSessionDistiller;
using telemetry::TallowickTelemetryEvent;

// Concatenates count copies of piece; a count of zero or less gives an empty string.
std::string repeated(std::string_view piece, int count)
{
    std::string text;
    for (int index = 0; index < count; ++index) {
        text += piece;
    }
    return text;
}

struct TokenCase {
    std::string name;
    std::string text;
    std::string token;
};

// Lets gtest print a failing case as its input and expected token instead of raw bytes.
void PrintTo(const TokenCase& given, std::ostream* stream)
{
    *stream << '"' << given.text << "\" -> \"" << given.token << '"';
}

class SanitizeTokenTests : public testing::TestWithParam<TokenCase> {};

TEST_P(SanitizeTokenTests, GivesTheExpectedToken)
{
    // Compares the whole token, so a cut that is one character off fails.
    EXPECT_EQ(TallowickSessionDistiller::sanitizeToken(GetParam().text), GetParam().token);
}

// 47 letters plus one more character reach the 48-character cap exactly, so the character after
// the letters is the last one kept.
const std::string fortySevenLetters = repeated("a", 47);

// Each row is a name, the input text and the expected token. "a.,b" keeps two underscores because
// each character is replaced on its own. "-x-" keeps its hyphens because only underscores are
// trimmed. Cuts count characters, so 50 Devanagari "नि" clusters cut to 48 whole clusters. Invalid
// UTF-8 reads as a replacement character, which then becomes an underscore and is trimmed.
INSTANTIATE_TEST_SUITE_P(
    Cases, SanitizeTokenTests,
    testing::Values(
        TokenCase{"Empty", "", "unknown"},
        TokenCase{"WhiteSpaceOnly", " \t\r\n\u00a0\u3000", "unknown"},
        TokenCase{"PunctuationOnly", "!?.,;:", "unknown"},
        TokenCase{"SpacesAroundAndBetween", "  Hello World  ", "hello_world"},
        TokenCase{"ApplicationName", "  My App!  ", "my_app"},
        TokenCase{"HyphensStay", "a-b-c", "a-b-c"}, TokenCase{"HyphensStayAtTheEnds", "-x-", "-x-"},
        TokenCase{"UnderscoresTrimmedAtTheEnds", "__x__", "x"},
        TokenCase{"InnerPunctuationRunKeepsOneUnderscoreEach", "a.,b", "a__b"},
        TokenCase{"LineBreaksAndNoBreakSpacesTrimmed", "\u2028\u00a0Roll\n", "roll"},
        TokenCase{"InnerNoBreakSpaceReplaced", "a\u00a0b", "a_b"},
        TokenCase{"PrecomposedAccents", "Crème Brûlée", "crème_brûlée"},
        TokenCase{"DecomposedAccentStaysOneCharacter", "E\u0301te\u0301", "e\u0301te\u0301"},
        TokenCase{"GreekAndCyrillicLowered", "ΑΒΓ Привет", "αβγ_привет"},
        TokenCase{"DigitsOfOtherScripts", "٣ and ३", "٣_and_३"},
        TokenCase{"EmojiAtTheEndTrimmed", "go😀", "go"}, TokenCase{"EmojiOnly", "😀", "unknown"},
        TokenCase{"EmojiInsideBecomesOneUnderscore", "a😀b", "a_b"},
        TokenCase{"FamilySequenceIsOneCharacter", "a\U0001F468\u200D\U0001F469\u200D\U0001F467b",
                  "a_b"},
        TokenCase{"FlagIsOneCharacter", "a\U0001F1EB\U0001F1F7b", "a_b"},
        TokenCase{"SkinToneModifierIsPartOfItsCharacter",
                  "\U0001F44D\U0001F3FDx\U0001F44D\U0001F3FDy", "x_y"},
        TokenCase{"KeycapStartsWithADigitAndStays", "1\ufe0f\u20e3", "1\ufe0f\u20e3"},
        TokenCase{"KeycapStartingWithASignGoes", "#\ufe0f\u20e3x", "x"},
        TokenCase{"DevanagariWordsKeepTheirSigns", "नमस्ते दुनिया", "नमस्ते_दुनिया"},
        TokenCase{"DevanagariDanda", "खेल।", "खेल"},
        TokenCase{"CutToFortyEightLetters", repeated("a", 60), repeated("a", 48)},
        TokenCase{"CutAfterTrimming", "__" + repeated("b", 50), repeated("b", 48)},
        TokenCase{"CutMayEndInAnUnderscore", fortySevenLetters + " tail", fortySevenLetters + "_"},
        TokenCase{"CutMayEndInAHyphen", fortySevenLetters + "-tail", fortySevenLetters + "-"},
        TokenCase{"CutCountsDevanagariCharacters", repeated("नि", 50), repeated("नि", 48)},
        TokenCase{"CutCountsDecomposedCharacters", repeated("e\u0301", 50),
                  repeated("e\u0301", 48)},
        TokenCase{"InvalidUTF8ReadAsReplacement", "ab\xff", "ab"}),
    [](const testing::TestParamInfo<TokenCase>& info) { return info.param.name; });

TEST(TallowickTelemetryEventTests, EqualityAndHashFollowCaseAndPayload)
{
    EXPECT_EQ(TallowickTelemetryEvent::screen("a"), TallowickTelemetryEvent::screen("a"));
    EXPECT_NE(TallowickTelemetryEvent::screen("a"), TallowickTelemetryEvent::screen("b"));
    EXPECT_NE(TallowickTelemetryEvent::screen("a"), TallowickTelemetryEvent::coreAction("a"));
    EXPECT_NE(TallowickTelemetryEvent::coreAction("a"), TallowickTelemetryEvent::friction("a"));

    const std::unordered_set<TallowickTelemetryEvent> events = {
        TallowickTelemetryEvent::screen("a"), TallowickTelemetryEvent::screen("a"),
        TallowickTelemetryEvent::coreAction("a"), TallowickTelemetryEvent::onboardingComplete(),
        TallowickTelemetryEvent::onboardingComplete()};
    // Of the five events only three are distinct: the duplicate screen("a") and onboardingComplete
    // collapse, while screen("a") and coreAction("a") stay apart.
    EXPECT_EQ(events.size(), 3u);
}

// One distill row: the events and duration given, then the stage, hook, friction and bucket
// expected.
struct DistillCase {
    std::string name;
    std::vector<TallowickTelemetryEvent> events;
    double durationSeconds;
    std::string stage;
    std::string hook;
    std::string friction;
    std::string durBucket;
};

void PrintTo(const DistillCase& given, std::ostream* stream)
{
    *stream << given.name;
}

class DistillTests : public testing::TestWithParam<DistillCase> {};

TEST_P(DistillTests, GivesStageHookFrictionAndBucket)
{
    const DistillCase& given = GetParam();
    // App, version and platform are fixed and need no sanitising, so each row varies only the
    // events and the duration.
    const CompressedSessionSignal signal = TallowickSessionDistiller::distill(
        "brimmochtarvel", "1.0", "linux", given.events, given.durationSeconds);
    EXPECT_EQ(signal, (CompressedSessionSignal{"brimmochtarvel", "1.0", "linux", given.stage,
                                               given.hook, given.friction, given.durBucket}));
}

using Event = TallowickTelemetryEvent;
// NaN and the infinities probe the edges of durationBucket: NaN and +infinity fall into "15m+",
// and -infinity into "0-15s".
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// In SpellingsOfOneActionCountTogether, "Roll", "roll" and "ROLL!" all sanitise to "roll", which
// gives it 3 against 2 for "move". Each boundary row checks that a bucket includes its lower
// bound, so exactly 60 gives "1-5m".
INSTANTIATE_TEST_SUITE_P(
    Cases, DistillTests,
    testing::Values(
        DistillCase{"NoEvents", {}, 10, "opened", "none", "none", "0-15s"},
        DistillCase{
            "OnlyScreens", {Event::screen("Main Menu")}, 10, "opened", "none", "none", "0-15s"},
        DistillCase{
            "Onboarded", {Event::onboardingComplete()}, 10, "onboarded", "none", "none", "0-15s"},
        DistillCase{"SpellingsOfOneActionCountTogether",
                    {Event::onboardingComplete(), Event::coreAction("Roll"),
                     Event::coreAction("roll"), Event::coreAction("ROLL!"),
                     Event::coreAction("Move"), Event::coreAction("Move")},
                    10,
                    "core_used",
                    "roll",
                    "none",
                    "0-15s"},
        DistillCase{"CoreUseWithoutOnboarding",
                    {Event::coreAction("Double")},
                    10,
                    "core_used",
                    "double",
                    "none",
                    "0-15s"},
        DistillCase{
            "MostFrequentFriction",
            {Event::friction("Lost Link"), Event::friction("lost link"), Event::friction("Slow")},
            10,
            "opened",
            "none",
            "lost_link",
            "0-15s"},
        DistillCase{"NegativeDuration", {}, -5, "opened", "none", "none", "0-15s"},
        DistillCase{"JustUnderFifteen", {}, 14.999, "opened", "none", "none", "0-15s"},
        DistillCase{"ExactlyFifteen", {}, 15, "opened", "none", "none", "15-60s"},
        DistillCase{"ExactlySixty", {}, 60, "opened", "none", "none", "1-5m"},
        DistillCase{"ExactlyThreeHundred", {}, 300, "opened", "none", "none", "5-15m"},
        DistillCase{"JustUnderNineHundred", {}, 899.5, "opened", "none", "none", "5-15m"},
        DistillCase{"ExactlyNineHundred", {}, 900, "opened", "none", "none", "15m+"},
        DistillCase{"Infinite", {}, infinity, "opened", "none", "none", "15m+"},
        DistillCase{"NegativeInfinite", {}, -infinity, "opened", "none", "none", "0-15s"},
        DistillCase{"NotANumber", {}, notANumber, "opened", "none", "none", "15m+"}),
    [](const testing::TestParamInfo<DistillCase>& info) { return info.param.name; });

TEST(TallowickSessionDistillerTests, TiedCountsReportOneOfTheTiedTokens)
{
    const std::vector<TallowickTelemetryEvent> events = {
        Event::coreAction("Roll"), Event::coreAction("Move"), Event::coreAction("Move"),
        Event::coreAction("Roll"), Event::coreAction("Hit")};
    const std::string hook = TallowickSessionDistiller::distill("a", "1", "linux", events, 1).hook;
    // "roll" and "move" tie at 2 each; either is accepted, so the test does not depend on how ties
    // are broken.
    EXPECT_TRUE(hook == "roll" || hook == "move") << hook;
}

TEST(TallowickSessionDistillerTests, AppAndPlatformAreSanitisedAndTheVersionCut)
{
    // App and platform are sanitised, so "macOS" becomes "macos". The version is only cut to its
    // first 20 characters and keeps its '+' and '.'.
    const CompressedSessionSignal signal = TallowickSessionDistiller::distill(
        "  My App!  ", "1.2.3-beta.4+build.56789", "macOS", {}, 1);
    EXPECT_EQ(signal.app, "my_app");
    EXPECT_EQ(signal.platform, "macos");
    EXPECT_EQ(signal.ver, "1.2.3-beta.4+build.5");

    // The version is cut by characters, never inside one.
    const std::string accented = repeated("e\u0301", 25);
    // 25 decomposed pairs are 50 code points but only 25 characters, so the cut keeps 20 whole
    // pairs.
    EXPECT_EQ(TallowickSessionDistiller::distill("a", accented, "linux", {}, 1).ver,
              repeated("e\u0301", 20));
    // An empty version stays empty rather than becoming "unknown", because the version never goes
    // through sanitizeToken.
    EXPECT_EQ(TallowickSessionDistiller::distill("a", "", "linux", {}, 1).ver, "");
}

TEST(WireBodyTests, SessionSignalEncodesItsSevenKeysInOrderAndReadsBack)
{
    const CompressedSessionSignal signal{"brimmochtarvel", "1.0",  "linux", "core_used",
                                         "roll",           "none", "1-5m"};
    // Key order is part of the expected bytes, so reordering the assignments in toJSON fails this
    // test.
    EXPECT_EQ(json::encodeCompact(signal.toJSON()),
              R"({"app":"brimmochtarvel","ver":"1.0","platform":"linux","stage":"core_used",)"
              R"("hook":"roll","friction":"none","durBucket":"1-5m"})");
    EXPECT_EQ(CompressedSessionSignal::fromJSON(signal.toJSON()), signal);

    // An unknown key is ignored on reading.
    json::Value withExtraKey = signal.toJSON();
    withExtraKey["extra"] = 1;
    EXPECT_EQ(CompressedSessionSignal::fromJSON(withExtraKey), signal);
}

TEST(WireBodyTests, SessionSignalRequiresEveryKeyAsAString)
{
    const CompressedSessionSignal signal{"a", "1", "linux", "opened", "none", "none", "0-15s"};
    // For each key, removing it must throw keyNotFound, and a number in its place must throw some
    // DecodingError.
    for (const char* key : {"app", "ver", "platform", "stage", "hook", "friction", "durBucket"}) {
        SCOPED_TRACE(key);
        json::Value missing = signal.toJSON();
        missing.erase(key);
        try {
            CompressedSessionSignal::fromJSON(missing);
            // Reached only if fromJSON did not throw.
            ADD_FAILURE() << "decoded without " << key;
        } catch (const json::DecodingError& error) {
            EXPECT_EQ(error.kind(), json::DecodingErrorKind::keyNotFound);
        }
        json::Value mistyped = signal.toJSON();
        mistyped[key] = 3;
        EXPECT_THROW(CompressedSessionSignal::fromJSON(mistyped), json::DecodingError);
    }
    // A value that is not an object is rejected too.
    EXPECT_THROW(CompressedSessionSignal::fromJSON(json::Value::array()), json::DecodingError);
}

TEST(WireBodyTests, HeartbeatEncodesItsFiveKeysInOrder)
{
    // The session key is a fixed sample; only the encoding and the key order are checked.
    const HeartbeatBody body{"tw-0123abcd-4567-48", "brimmochtarvel", "linux", "1.0", "home"};
    EXPECT_EQ(json::encodeCompact(body.toJSON()),
              R"({"sessionKey":"tw-0123abcd-4567-48","app":"brimmochtarvel",)"
              R"("platform":"linux","ver":"1.0","screen":"home"})");
}

} // namespace
