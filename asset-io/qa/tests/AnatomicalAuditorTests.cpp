/*
 * Tests for the anatomical realism auditor: boundary cases for each per-event and per-actor
 * threshold, the order of violation texts, the built-in trap self-test, the strict event-list JSON
 * reader and JSON round trips. event builds a record whose defaults pass the origin, speed and
 * head-size checks, so each case changes only the field under test. repeated makes identical
 * copies to hit the per-actor count limits.
 */
#include "asset-io/qa/TeskAnatomicalRealismAuditorV1310.h"

#include "platform/json/Json.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

using Events = std::vector<TeskAnatomicalEventRecordV1310>;
using Texts = std::vector<std::string>;
namespace AnatomicalAuditor = TeskAnatomicalRealismAuditorV1310;

TeskAnatomicalEventRecordV1310 event(std::int64_t actor, const char* kind, float originY = 1.5F,
                                     float speed = 5, float diameter = 0.2F)
{
    return {actor, kind, originY, speed, diameter};
}

Events repeated(const TeskAnatomicalEventRecordV1310& one, int count)
{
    return Events(static_cast<std::size_t>(count), one);
}

// An empty list passes with every count zero; the braced values follow the report's field order.
TEST(AnatomicalAuditorTest, EmptyListPasses)
{
    const TeskAnatomicalAuditReportV1310 report = AnatomicalAuditor::audit({});
    EXPECT_EQ(report, (TeskAnatomicalAuditReportV1310{0, 0, 0, 0, {}, true}));
}

TEST(AnatomicalAuditorTest, EveryThresholdJustUnderAtAndOver)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        Events events;
        Texts violations;
    };
    // Each case lists the exact violation texts expected, and an empty list means a pass. The
    // limits are inclusive: origin 0 and -0, speeds 0.2 and 25, heads 0.14 and 0.42, and shards at
    // 0.16 all pass. A NaN head diameter raises nothing, while a NaN origin is reported. Each
    // actor may have one head, two arms, two legs and eight shards; a head plus any shard for the
    // same actor is the mutual-exclusion violation.
    const Case cases[] = {
        {"origin at 0", {event(1, "severedArm", 0.0F)}, {}},
        {"origin at -0", {event(1, "severedArm", -0.0F)}, {}},
        {"origin under 0",
         {event(1, "severedArm", -0.25F)},
         {"SUBTERRANEAN_OR_NAN_ORIGIN_Y_-0.25_ACTOR_1"}},
        {"origin nan", {event(2, "other", nan)}, {"SUBTERRANEAN_OR_NAN_ORIGIN_Y_nan_ACTOR_2"}},
        {"origin -3", {event(2, "other", -3)}, {"SUBTERRANEAN_OR_NAN_ORIGIN_Y_-3.0_ACTOR_2"}},
        {"speed under 0.2",
         {event(1, "severedLeg", 1, 0.19F)},
         {"UNPHYSICAL_BALLISTIC_SPEED_0.19_ACTOR_1"}},
        {"speed at 0.2", {event(1, "severedLeg", 1, 0.2F)}, {}},
        {"speed at 25", {event(1, "severedLeg", 1, 25)}, {}},
        {"speed over 25",
         {event(1, "severedLeg", 1, 25.01F)},
         {"UNPHYSICAL_BALLISTIC_SPEED_25.01_ACTOR_1"}},
        {"speed infinite",
         {event(1, "severedLeg", 1, infinity)},
         {"UNPHYSICAL_BALLISTIC_SPEED_inf_ACTOR_1"}},
        {"head under 0.14",
         {event(1, "severedHead", 1, 5, 0.13F)},
         {"UNREALISTIC_HEAD_SCALE_0.13M"}},
        {"head at 0.14", {event(1, "severedHead", 1, 5, 0.14F)}, {}},
        {"head at 0.42", {event(1, "severedHead", 1, 5, 0.42F)}, {}},
        {"head over 0.42", {event(1, "severedHead", 1, 5, 0.5F)}, {"UNREALISTIC_HEAD_SCALE_0.50M"}},
        {"head nan", {event(1, "severedHead", 1, 5, nan)}, {}},
        {"shard at 0.16", {event(7, "cranialShard", 1, 5, 0.16F)}, {}},
        {"shard over 0.16",
         {event(7, "cranialShard", 1, 5, 0.2F)},
         {"OVERSIZED_SHARD_LOOKS_LIKE_WHOLE_HEAD_0.20M_ACTOR_7"}},
        {"one head", {event(3, "severedHead")}, {}},
        {"two heads",
         repeated(event(3, "severedHead"), 2),
         {"ANATOMICAL_DUPLICATION_HEADS_2_FOR_1_ACTOR_3"}},
        {"two arms", repeated(event(3, "severedArm"), 2), {}},
        {"three arms",
         repeated(event(3, "severedArm"), 3),
         {"ANATOMICAL_DUPLICATION_ARMS_3_FOR_1_ACTOR_3"}},
        {"two legs", repeated(event(4, "severedLeg"), 2), {}},
        {"three legs",
         repeated(event(4, "severedLeg"), 3),
         {"ANATOMICAL_DUPLICATION_LEGS_3_FOR_1_ACTOR_4"}},
        {"eight shards", repeated(event(5, "cranialShard", 1, 5, 0.1F), 8), {}},
        {"nine shards",
         repeated(event(5, "cranialShard", 1, 5, 0.1F), 9),
         {"EXCESSIVE_CRANIAL_SHARD_SPAM_9_ACTOR_5"}},
        {"head and shard",
         {event(6, "severedHead"), event(6, "cranialShard", 1, 5, 0.1F)},
         {"ANATOMICAL_MUTUAL_EXCLUSION_WHOLE_HEAD_AND_SHARDS_ACTOR_6"}},
        {"kinds are case-sensitive", repeated(event(8, "SeveredHead", 1, 5, 3), 3), {}},
        {"actor 0 and -1 are not counted",
         {event(0, "severedHead"), event(0, "severedHead"), event(-1, "severedHead"),
          event(-1, "severedHead")},
         {}},
    };
    // SCOPED_TRACE attaches the case name to any failure inside this iteration.
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const TeskAnatomicalAuditReportV1310 report = AnatomicalAuditor::audit(testCase.events);
        EXPECT_EQ(report.violations, testCase.violations);
        EXPECT_EQ(report.passed, testCase.violations.empty());
    }
}

TEST(AnatomicalAuditorTest, PerEventTextsComeFirstThenActorsInAscendingOrder)
{
    // Per-event texts come out in input order, followed by per-actor texts in ascending actor
    // order, so actor 2 comes before actor 9 even though 9 appears first.
    const Events events{
        event(9, "severedHead"), event(9, "severedHead"), event(5, "severedArm", -0.1F, 30),
        event(2, "severedHead"), event(2, "severedHead"), event(2, "severedHead"),
        event(0, "severedHead"), event(0, "severedHead"), event(0, "severedHead"),
        event(0, "severedHead"),
    };
    const TeskAnatomicalAuditReportV1310 report = AnatomicalAuditor::audit(events);
    EXPECT_EQ(report.violations, (Texts{
                                     "SUBTERRANEAN_OR_NAN_ORIGIN_Y_-0.1_ACTOR_5",
                                     "UNPHYSICAL_BALLISTIC_SPEED_30.00_ACTOR_5",
                                     "ANATOMICAL_DUPLICATION_HEADS_3_FOR_1_ACTOR_2",
                                     "ANATOMICAL_DUPLICATION_HEADS_2_FOR_1_ACTOR_9",
                                 }));
    // Actors 9, 5 and 2 are counted, but actor 0 is not.
    EXPECT_EQ(report.totalEventsAudited, 10);
    EXPECT_EQ(report.uniqueActorsAudited, 3);
    // Actor 0's four heads neither count nor raise the maximum.
    EXPECT_EQ(report.maxWholeHeadsForAnyActor, 3);
    EXPECT_EQ(report.maxShardsForAnyActor, 0);
}

TEST(AnatomicalAuditorTest, SelfTestCatchesBothTraps)
{
    const HeadDuplicationTrapResult result = AnatomicalAuditor::runHeadDuplicationTrapSelfTest();
    EXPECT_TRUE(result.caughtMultiHeadBug);
    EXPECT_TRUE(result.caughtMutualExclusionBug);
    EXPECT_EQ(result.summary,
              "multiHeadTrap=true (ANATOMICAL_DUPLICATION_HEADS_3_FOR_1_ACTOR_42) | "
              "mutualExclTrap=true "
              "(ANATOMICAL_MUTUAL_EXCLUSION_WHOLE_HEAD_AND_SHARDS_ACTOR_99)");
}

TEST(AnatomicalAuditorTest, EventListReaderTakesWellFormedListsOnly)
{
    // A well-formed list decodes, and so does an empty array. Any fault gives nullopt: a
    // non-array, a non-object entry, a missing key, a fractional or out-of-range actorID, or a
    // non-string partKind.
    const auto events = AnatomicalAuditor::decodeEventList(
        R"([{"actorID": 4, "partKind": "severedHead", "originY": 1.6, "speedMPS": 5,
             "approximateDiameterM": 0.24}])");
    ASSERT_TRUE(events.has_value());
    EXPECT_EQ(*events, (Events{{4, "severedHead", 1.6F, 5, 0.24F}}));
    EXPECT_EQ(AnatomicalAuditor::decodeEventList("[]"), Events{});

    for (const char* faulty : {
             "",
             "{}",
             "[1]",
             "[{}]",
             "not json",
             R"([{"actorID": 1.5, "partKind": "x", "originY": 0, "speedMPS": 1,
                  "approximateDiameterM": 0}])",
             R"([{"actorID": 1, "partKind": 3, "originY": 0, "speedMPS": 1,
                  "approximateDiameterM": 0}])",
             R"([{"actorID": 99999999999999999999, "partKind": "x", "originY": 0,
                  "speedMPS": 1, "approximateDiameterM": 0}])",
             R"([{"actorID": 1, "partKind": "x", "originY": 0, "speedMPS": 1}])",
         }) {
        EXPECT_FALSE(AnatomicalAuditor::decodeEventList(faulty).has_value()) << faulty;
    }
}

// Round-trips a report through pretty encoding. The compact check below pins the key order and
// shows floats written as short decimals, for example 0.1F as 0.1.
TEST(AnatomicalAuditorTest, ReportsRoundTripThroughJSON)
{
    const TeskAnatomicalAuditReportV1310 report =
        AnatomicalAuditor::audit(repeated(event(3, "severedHead"), 2));
    EXPECT_EQ(anatomicalReportFromJSON(
                  platform::json::decode(platform::json::encodePretty(toJSON(report)))),
              report);
    const TeskAnatomicalEventRecordV1310 one = event(1, "cranialShard", 0.1F, 0.3F, 0.07F);
    EXPECT_EQ(platform::json::encodeCompact(toJSON(one)),
              R"({"actorID":1,"partKind":"cranialShard","originY":0.1,"speedMPS":0.3,)"
              R"("approximateDiameterM":0.07})");
}

} // namespace
