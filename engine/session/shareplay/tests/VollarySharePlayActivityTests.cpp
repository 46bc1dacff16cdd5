/*
 * Tests the activity value a SharePlay session carries: its metadata and descriptor, its JSON
 * form, and the strict decoding that rejects incomplete or mistyped objects. The descriptor reuses
 * the same metadata and the exact JSON that toJSON produces. So these tests also fix what a
 * joining table decodes from the host's offer.
 */
#include "engine/session/shareplay/VollarySharePlayActivity.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace json = platform::json;

TEST(VollarySharePlayActivity, MetadataTitleIsTheGameTitleFollowedDirectlyByTheSuffix)
{
    const VollarySharePlayActivity activity{
        .gameTitle = "Backgammon", .initialSeed = 1, .modeIndex = 0};
    const platform::session::GroupActivityMetadata metadata = activity.metadata();
    // The title is the game title, one space, a separator character and the fixed suffix. An empty
    // title, as in the default-constructed activity below, therefore still starts with that space.
    EXPECT_EQ(metadata.title, "Backgammon \xC2\xB7 2-Player SharePlay");
    EXPECT_EQ(metadata.subtitle, "Play turn-by-turn together in live 3D!");
    EXPECT_EQ(metadata.type, platform::session::ActivityType::playTogether);
    EXPECT_EQ(VollarySharePlayActivity{}.metadata().title, " \xC2\xB7 2-Player SharePlay");

    const platform::session::GroupActivityDescriptor descriptor = activity.descriptor();
    EXPECT_EQ(descriptor.activityIdentifier, "com.tallowick.vollary.tabletop");
    EXPECT_EQ(descriptor.metadata, metadata);
    // The descriptor's encoded activity is exactly toJSON's output, so the descriptor and a direct
    // encoding cannot disagree.
    EXPECT_EQ(descriptor.encodedActivity, activity.toJSON());
}

TEST(VollarySharePlayActivity, EncodesItsThreeFieldsInOrderAndDecodesThemBack)
{
    const VollarySharePlayActivity activity{.gameTitle = "Royal Game of Ur",
                                            .initialSeed =
                                                std::numeric_limits<std::uint64_t>::max(),
                                            .modeIndex = 3};
    // The seed is the largest uint64. It must come out as a plain unsigned integer with all its
    // digits, not as a float or a negative number, and decode back unchanged.
    const std::string text = json::encodeCompact(activity.toJSON());
    // The compact text keeps the key order gameTitle, initialSeed, modeIndex.
    EXPECT_EQ(text, R"({"gameTitle":"Royal Game of Ur","initialSeed":18446744073709551615,)"
                    R"("modeIndex":3})");
    EXPECT_EQ(VollarySharePlayActivity::fromJSON(json::decode(text)), activity);
}

TEST(VollarySharePlayActivity, DecodingRequiresEveryFieldWithItsType)
{
    struct Case {
        const char* text;
        json::DecodingErrorKind kind;
    };
    // Each case breaks one rule. A missing key gives keyNotFound and a null gives valueNotFound. A
    // wrong type gives typeMismatch: a number for the title, a negative seed, a fractional mode,
    // or an array instead of an object.
    const std::vector<Case> cases = {
        {R"({"initialSeed":1,"modeIndex":0})", json::DecodingErrorKind::keyNotFound},
        {R"({"gameTitle":"T","modeIndex":0})", json::DecodingErrorKind::keyNotFound},
        {R"({"gameTitle":"T","initialSeed":1})", json::DecodingErrorKind::keyNotFound},
        {R"({"gameTitle":null,"initialSeed":1,"modeIndex":0})",
         json::DecodingErrorKind::valueNotFound},
        {R"({"gameTitle":5,"initialSeed":1,"modeIndex":0})", json::DecodingErrorKind::typeMismatch},
        {R"({"gameTitle":"T","initialSeed":-1,"modeIndex":0})",
         json::DecodingErrorKind::typeMismatch},
        {R"({"gameTitle":"T","initialSeed":1,"modeIndex":1.5})",
         json::DecodingErrorKind::typeMismatch},
        {R"(["T",1,0])", json::DecodingErrorKind::typeMismatch},
    };
    // SCOPED_TRACE puts the offending text into any failure message. Reaching ADD_FAILURE means
    // fromJSON accepted input it must reject.
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        try {
            VollarySharePlayActivity::fromJSON(json::decode(testCase.text));
            ADD_FAILURE() << "decoded";
        } catch (const json::DecodingError& error) {
            EXPECT_EQ(error.kind(), testCase.kind);
        }
    }
}
