/*
 * Checks the map record's JSON form and the built-in flagship maps. Encoding writes members sorted
 * by name with numbers in their shortest form, and decoding that text gives back an equal record.
 * Decoding demands every member with its exact type and reports the kind of failure through
 * DecodingError, yet ignores members it does not know. The flagship test pins the three packs'
 * order, fields and placements, and checks that two calls agree apart from the creation time.
 */
#include "TallowickCreatorStudio/UserMaps/TeskUGCRaidMapRecordV1175.h"
#include "platform/json/Json.h"
#include "TallowickCreatorStudio/UserMaps/TeskUGCVaultStorageV1175.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

using platform::json::DecodingError;
using platform::json::DecodingErrorKind;
using platform::json::Value;

// Negative likes, fractional and negative coordinates and text with a slash and an apostrophe give
// the encoder values it must write and read back exactly.
TeskUGCRaidMapRecordV1175 sampleMap()
{
    return {.id = "rooftop_run",
            .title = "Rooftop Run",
            .authorCallsign = "KESTREL-9",
            .district = "Hell's Kitchen",
            .summary = "Barrels on the roofs / crates in the alleys.",
            .placements = {{.id = "b1",
                            .label = "Roof Barrel",
                            .meshKind = "barrel",
                            .x = 0.1f,
                            .y = 12.5f,
                            .z = -3.0f,
                            .yawRad = 1.4f,
                            .scale = 0.75f}},
            .likes = -2,
            .syncedToCloudKit = false,
            .createdISO = "2026-03-01T09:30:00Z"};
}

// Looks for a key as the pretty encoder writes it, wrapped in quotes and followed by " : ", and
// reports a missing key by name.
std::size_t positionOf(const std::string& text, const std::string& key)
{
    const std::size_t position = text.find("\"" + key + "\" : ");
    EXPECT_NE(position, std::string::npos) << key;
    return position;
}

} // namespace

TEST(TeskUGCRaidMapRecordV1175, WritesSortedMembersWithShortestNumbers)
{
    const std::string text = platform::json::encodePretty(sampleMap().toJSON());
    const std::vector<std::string> mapOrder = {
        "authorCallsign", "createdISO", "district",         "id",   "likes",
        "placements",     "summary",    "syncedToCloudKit", "title"};
    // Each adjacent pair being in ascending position proves that the whole list is in order.
    for (std::size_t index = 1; index < mapOrder.size(); ++index) {
        EXPECT_LT(positionOf(text, mapOrder[index - 1]), positionOf(text, mapOrder[index]));
    }
    // Cutting the text at the placements member means the placement's own id is found here, not
    // the record's id, which sorts before placements.
    const std::string placementText = text.substr(positionOf(text, "placements"));
    const std::vector<std::string> placementOrder = {"id", "label", "meshKind", "scale",
                                                     "x",  "y",     "yawRad",   "z"};
    for (std::size_t index = 1; index < placementOrder.size(); ++index) {
        EXPECT_LT(positionOf(placementText, placementOrder[index - 1]),
                  positionOf(placementText, placementOrder[index]));
    }
    // 0.1f must come out as 0.1 rather than its full binary expansion, and -3.0f as -3. z is the
    // placement's last member, so a newline follows it and no comma.
    EXPECT_NE(text.find("\"x\" : 0.1,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"z\" : -3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"likes\" : -2,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"syncedToCloudKit\" : false,"), std::string::npos) << text;

    const TeskUGCRaidMapRecordV1175 decoded =
        TeskUGCRaidMapRecordV1175::fromJSON(platform::json::decode(text));
    EXPECT_EQ(decoded, sampleMap());
}

TEST(TeskUGCRaidMapRecordV1175, RequiresEveryMemberWithItsType)
{
    const Value valid = sampleMap().toJSON();
    struct Case {
        const char* name;
        std::function<void(Value&)> edit;
        DecodingErrorKind kind;
    };
    std::vector<Case> cases;
    // Removing any one member of the record or of its placement must fail with keyNotFound, which
    // makes every member required.
    for (const auto& member : valid.items()) {
        const std::string key = member.key();
        cases.push_back({"missing map member", [key](Value& map) { map.erase(key); },
                         DecodingErrorKind::keyNotFound});
    }
    for (const auto& member : valid["placements"][0].items()) {
        const std::string key = member.key();
        cases.push_back({"missing placement member",
                         [key](Value& map) { map["placements"][0].erase(key); },
                         DecodingErrorKind::keyNotFound});
    }
    // A null counts as a missing value. A value of the wrong type, such as a fraction or text for
    // the count or a number for the flag, is a type mismatch.
    cases.push_back({"null likes", [](Value& map) { map["likes"] = nullptr; },
                     DecodingErrorKind::valueNotFound});
    cases.push_back({"fractional likes", [](Value& map) { map["likes"] = 1.5; },
                     DecodingErrorKind::typeMismatch});
    cases.push_back(
        {"likes as text", [](Value& map) { map["likes"] = "3"; }, DecodingErrorKind::typeMismatch});
    cases.push_back({"flag as number", [](Value& map) { map["syncedToCloudKit"] = 1; },
                     DecodingErrorKind::typeMismatch});
    cases.push_back(
        {"title as number", [](Value& map) { map["title"] = 7; }, DecodingErrorKind::typeMismatch});
    cases.push_back({"placements as object",
                     [](Value& map) { map["placements"] = Value::object(); },
                     DecodingErrorKind::typeMismatch});
    cases.push_back({"placement as text", [](Value& map) { map["placements"][0] = "b1"; },
                     DecodingErrorKind::typeMismatch});
    cases.push_back({"x as text", [](Value& map) { map["placements"][0]["x"] = "0.1"; },
                     DecodingErrorKind::typeMismatch});
    // 1e39 is above the largest float, about 3.4e38, so it is refused even though it is a valid
    // JSON number.
    cases.push_back({"scale beyond a float",
                     [](Value& map) { map["placements"][0]["scale"] = 1e39; },
                     DecodingErrorKind::typeMismatch});
    cases.push_back({"not an object", [](Value& map) { map = Value::array(); },
                     DecodingErrorKind::typeMismatch});

    for (const Case& test : cases) {
        // Each case edits its own copy of the valid record, and the trace shows the edited JSON if
        // the check fails.
        Value edited = valid;
        test.edit(edited);
        SCOPED_TRACE(std::string(test.name) + ": " + edited.dump());
        try {
            TeskUGCRaidMapRecordV1175::fromJSON(edited);
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), test.kind);
        }
    }

    // Unknown members at either level are ignored, and a whole number written as 3.0 still decodes
    // as the integer 3.
    Value extended = valid;
    extended["rating"] = "five stars";
    extended["placements"][0]["color"] = "red";
    EXPECT_EQ(TeskUGCRaidMapRecordV1175::fromJSON(extended), sampleMap());
    Value integral = valid;
    integral["likes"] = 3.0;
    EXPECT_EQ(TeskUGCRaidMapRecordV1175::fromJSON(integral).likes, 3);
}

TEST(TeskUGCRaidMapRecordV1175, ListsTheThreeFlagshipMaps)
{
    const std::vector<TeskUGCRaidMapRecordV1175> packs =
        TeskUGCVaultStorageV1175::flagshipRaidPacks();
    ASSERT_EQ(packs.size(), 3u);
    struct Expected {
        const char* id;
        const char* title;
        const char* author;
        const char* district;
        std::int64_t likes;
        std::vector<const char*> placementIDs;
    };
    const Expected expected[] = {
        {"flagship_6th_ave_mercy_siege",
         "6th Ave Mercy Hospital Siege",
         "TALLOWICK-HQ",
         "Midtown 6th Ave",
         412,
         {"b1", "b2", "c1", "c2"}},
        {"flagship_coned_blackout_gauntlet",
         "ConEd Blackout Convoy Gauntlet",
         "VAREK-M6",
         "6th Ave Power Corridor",
         289,
         {"g1", "g2", "g3"}},
        {"flagship_squall_killbox",
         "Cat-4 Sootmire Killbox",
         "TALLOWICK-TESK",
         "Times Square South",
         344,
         {"s1", "s2", "s3", "s4"}},
    };
    // The creation time must be a UTC timestamp to the second with a trailing Z; its value is not
    // fixed.
    const std::regex timestamp(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z)");
    for (std::size_t index = 0; index < 3; ++index) {
        const TeskUGCRaidMapRecordV1175& map = packs[index];
        SCOPED_TRACE(map.id);
        EXPECT_EQ(map.id, expected[index].id);
        EXPECT_EQ(map.title, expected[index].title);
        EXPECT_EQ(map.authorCallsign, expected[index].author);
        EXPECT_EQ(map.district, expected[index].district);
        EXPECT_EQ(map.likes, expected[index].likes);
        EXPECT_TRUE(map.syncedToCloudKit);
        EXPECT_TRUE(std::regex_match(map.createdISO, timestamp)) << map.createdISO;
        ASSERT_EQ(map.placements.size(), expected[index].placementIDs.size());
        for (std::size_t prop = 0; prop < map.placements.size(); ++prop) {
            EXPECT_EQ(map.placements[prop].id, expected[index].placementIDs[prop]);
            // Every flagship prop sits at ground height.
            EXPECT_EQ(map.placements[prop].y, 0.0f);
        }
    }
    EXPECT_EQ(packs[0].placements[3].label, "6th Ave Ambush Crate");
    EXPECT_EQ(packs[0].placements[3].meshKind, "crate");
    EXPECT_EQ(packs[0].placements[3].x, -5.4f);
    EXPECT_EQ(packs[0].placements[3].z, -38.5f);
    EXPECT_EQ(packs[0].placements[3].yawRad, -0.35f);
    EXPECT_EQ(packs[0].placements[3].scale, 1.25f);
    EXPECT_EQ(packs[1].placements[2].scale, 1.35f);
    EXPECT_EQ(packs[2].placements[3].scale, 1.2f);
    EXPECT_NE(packs[2].summary.find("Squalls \u2014 chained"), std::string::npos);

    // The creation time may differ between calls, so it is copied from the first call before each
    // comparison; everything else must match.
    std::vector<TeskUGCRaidMapRecordV1175> again = TeskUGCVaultStorageV1175::flagshipRaidPacks();
    for (std::size_t index = 0; index < 3; ++index) {
        again[index].createdISO = packs[index].createdISO;
        EXPECT_EQ(again[index], packs[index]);
    }
}
