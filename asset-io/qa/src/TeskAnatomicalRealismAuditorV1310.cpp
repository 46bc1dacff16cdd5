/*
 * Checks a list of body-part events for implausible values and impossible part counts per actor.
 * audit hands each event to auditEvent, which records per-event violations at once and tallies
 * part kinds in a map keyed by actor ID; only afterwards does auditActor judge each actor's
 * totals, so per-event texts always precede per-actor ones. A self test runs audit on two fixed
 * event lists, and JSON helpers write events and reports and read them back.
 */
#include "asset-io/qa/TeskAnatomicalRealismAuditorV1310.h"

#include "platform/json/Json.h"

#include "RealismQAJSON.h"
#include "RealismQAText.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace TeskAnatomicalRealismAuditorV1310 {

namespace {

// Single-precision limits, compared with the single-precision fields.
constexpr float slowestSpeed = 0.2F;
// Speeds from slowestSpeed to fastestSpeed inclusive pass; a NaN or infinite speed fails.
constexpr float fastestSpeed = 25.0F;
// Whole-head diameters from 0.14 to 0.42 m inclusive pass.
constexpr float smallestHead = 0.14F;
constexpr float largestHead = 0.42F;
// A shard wider than this reads as a whole head.
constexpr float largestShard = 0.16F;
// Per actor, more than this many shards, or more than mostLimbs arms or legs, is a violation.
constexpr std::int64_t mostShards = 8;
constexpr std::int64_t mostLimbs = 2;

// One actor's tally of the four part kinds the audit recognises; other kinds are not counted.
struct PartCounts {
    std::int64_t heads = 0;
    std::int64_t shards = 0;
    std::int64_t arms = 0;
    std::int64_t legs = 0;
};

std::string actorSuffix(std::int64_t actorID)
{
    return "_ACTOR_" + std::to_string(actorID);
}

void auditEvent(const TeskAnatomicalEventRecordV1310& event,
                std::map<std::int64_t, PartCounts>& actors, std::vector<std::string>& violations)
{
    // Only IDs of 1 and above are tallied per actor, while events with smaller IDs still get the
    // per-event checks. try_emplace adds the actor even when its part kind matches no branch, so
    // it still counts in uniqueActorsAudited.
    const bool counted = event.actorID >= 1;
    if (counted) {
        actors.try_emplace(event.actorID);
    }
    if (!std::isfinite(event.originY) || event.originY < 0) {
        // E.g. originY -0.5 for actor 7 gives "SUBTERRANEAN_OR_NAN_ORIGIN_Y_-0.5_ACTOR_7".
        violations.push_back("SUBTERRANEAN_OR_NAN_ORIGIN_Y_" +
                             RealismQAText::shortestFloat(event.originY) +
                             actorSuffix(event.actorID));
    }
    if (!std::isfinite(event.speedMPS) || event.speedMPS < slowestSpeed ||
        event.speedMPS > fastestSpeed) {
        // fixed prints "nan", "inf" or "-inf" for a non-finite speed, so the text still names the
        // value.
        violations.push_back("UNPHYSICAL_BALLISTIC_SPEED_" +
                             RealismQAText::fixed(event.speedMPS, 2) + actorSuffix(event.actorID));
    }
    const float diameter = event.approximateDiameterM;
    if (event.partKind == "severedHead") {
        if (counted) {
            ++actors[event.actorID].heads;
        }
        // Unlike the other per-event texts, the head scale text carries no actor suffix.
        if (diameter < smallestHead || diameter > largestHead) {
            violations.push_back("UNREALISTIC_HEAD_SCALE_" + RealismQAText::fixed(diameter, 2) +
                                 "M");
        }
    } else if (event.partKind == "cranialShard") {
        if (counted) {
            ++actors[event.actorID].shards;
        }
        if (diameter > largestShard) {
            violations.push_back("OVERSIZED_SHARD_LOOKS_LIKE_WHOLE_HEAD_" +
                                 RealismQAText::fixed(diameter, 2) + "M" +
                                 actorSuffix(event.actorID));
        }
    } else if (event.partKind == "severedArm") {
        if (counted) {
            ++actors[event.actorID].arms;
        }
    } else if (event.partKind == "severedLeg") {
        if (counted) {
            ++actors[event.actorID].legs;
        }
    }
}

void auditActor(std::int64_t actorID, const PartCounts& counts,
                std::vector<std::string>& violations)
{
    const std::string id = std::to_string(actorID);
    if (counts.heads > 1) {
        violations.push_back("ANATOMICAL_DUPLICATION_HEADS_" + std::to_string(counts.heads) +
                             "_FOR_1_ACTOR_" + id);
    }
    // One whole head plus a single shard is already a violation, whatever the duplicate-head rule
    // finds.
    if (counts.heads >= 1 && counts.shards >= 1) {
        violations.push_back("ANATOMICAL_MUTUAL_EXCLUSION_WHOLE_HEAD_AND_SHARDS_ACTOR_" + id);
    }
    if (counts.shards > mostShards) {
        violations.push_back("EXCESSIVE_CRANIAL_SHARD_SPAM_" + std::to_string(counts.shards) +
                             "_ACTOR_" + id);
    }
    if (counts.arms > mostLimbs) {
        violations.push_back("ANATOMICAL_DUPLICATION_ARMS_" + std::to_string(counts.arms) +
                             "_FOR_1_ACTOR_" + id);
    }
    if (counts.legs > mostLimbs) {
        violations.push_back("ANATOMICAL_DUPLICATION_LEGS_" + std::to_string(counts.legs) +
                             "_FOR_1_ACTOR_" + id);
    }
}

bool anyContains(const std::vector<std::string>& texts, std::string_view part)
{
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
        return text.find(part) != std::string::npos;
    });
}

// The first violation, or "none", for the self-test summary.
std::string firstViolation(const TeskAnatomicalAuditReportV1310& report)
{
    return report.violations.empty() ? "none" : report.violations.front();
}

} // namespace

TeskAnatomicalAuditReportV1310 audit(const std::vector<TeskAnatomicalEventRecordV1310>& events)
{
    TeskAnatomicalAuditReportV1310 report;
    // Ordered by ID, which is the order of the per-actor texts.
    std::map<std::int64_t, PartCounts> actors;
    for (const TeskAnatomicalEventRecordV1310& event : events) {
        auditEvent(event, actors, report.violations);
    }
    // Maxima are taken over tallied actors only, so events with IDs below 1 never raise them.
    for (const auto& [actorID, counts] : actors) {
        report.maxWholeHeadsForAnyActor = std::max(report.maxWholeHeadsForAnyActor, counts.heads);
        report.maxShardsForAnyActor = std::max(report.maxShardsForAnyActor, counts.shards);
        auditActor(actorID, counts, report.violations);
    }
    // Counts every event, tallied or not.
    report.totalEventsAudited = static_cast<std::int64_t>(events.size());
    report.uniqueActorsAudited = static_cast<std::int64_t>(actors.size());
    report.passed = report.violations.empty();
    return report;
}

// Two trap inputs: three heads for actor 42 must yield
// "ANATOMICAL_DUPLICATION_HEADS_3_FOR_1_ACTOR_42", matched by its prefix, and a head plus a shard
// for actor 99 the mutual exclusion text. Every value otherwise passes the per-event checks:
// speeds 4.8 to 6.2, heads 0.24 m, the shard 0.11 m.
HeadDuplicationTrapResult runHeadDuplicationTrapSelfTest()
{
    const TeskAnatomicalAuditReportV1310 multiHead = audit({
        {42, "severedHead", 1.62F, 5.4F, 0.24F},
        {42, "severedHead", 1.63F, 6.1F, 0.24F},
        {42, "severedHead", 1.61F, 4.8F, 0.24F},
    });
    const TeskAnatomicalAuditReportV1310 mutualExclusion = audit({
        {99, "severedHead", 1.60F, 5.0F, 0.24F},
        {99, "cranialShard", 1.61F, 6.2F, 0.11F},
    });
    HeadDuplicationTrapResult result;
    result.caughtMultiHeadBug =
        !multiHead.passed &&
        anyContains(multiHead.violations, "ANATOMICAL_DUPLICATION_HEADS_3_FOR_1_ACTOR");
    result.caughtMutualExclusionBug =
        !mutualExclusion.passed &&
        anyContains(mutualExclusion.violations, "ANATOMICAL_MUTUAL_EXCLUSION");
    // With both caught the summary reads "multiHeadTrap=true
    // (ANATOMICAL_DUPLICATION_HEADS_3_FOR_1_ACTOR_42) | mutualExclTrap=true
    // (ANATOMICAL_MUTUAL_EXCLUSION_WHOLE_HEAD_AND_SHARDS_ACTOR_99)", since neither list has
    // per-event violations.
    result.summary = std::string("multiHeadTrap=") +
                     (result.caughtMultiHeadBug ? "true" : "false") + " (" +
                     firstViolation(multiHead) +
                     ") | mutualExclTrap=" + (result.caughtMutualExclusionBug ? "true" : "false") +
                     " (" + firstViolation(mutualExclusion) + ")";
    return result;
}

// Any exception from decoding or from an element, and a top level other than an array, gives
// nullopt: one malformed event discards the whole list, while an empty array gives an empty list.
std::optional<std::vector<TeskAnatomicalEventRecordV1310>>
decodeEventList(std::string_view jsonText)
{
    try {
        const platform::json::Value value = platform::json::decode(jsonText);
        if (!value.is_array()) {
            return std::nullopt;
        }
        std::vector<TeskAnatomicalEventRecordV1310> events;
        events.reserve(value.size());
        for (const platform::json::Value& element : value) {
            events.push_back(anatomicalEventFromJSON(element));
        }
        return events;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace TeskAnatomicalRealismAuditorV1310

// Floats go through json::number; the keys are the ones anatomicalEventFromJSON requires.
platform::json::Value toJSON(const TeskAnatomicalEventRecordV1310& event)
{
    return {
        {"actorID", event.actorID},
        {"partKind", event.partKind},
        {"originY", platform::json::number(event.originY)},
        {"speedMPS", platform::json::number(event.speedMPS)},
        {"approximateDiameterM", platform::json::number(event.approximateDiameterM)},
    };
}

platform::json::Value toJSON(const TeskAnatomicalAuditReportV1310& report)
{
    return {
        {"totalEventsAudited", report.totalEventsAudited},
        {"uniqueActorsAudited", report.uniqueActorsAudited},
        {"maxWholeHeadsForAnyActor", report.maxWholeHeadsForAnyActor},
        {"maxShardsForAnyActor", report.maxShardsForAnyActor},
        {"violations", RealismQAJSON::strings(report.violations)},
        {"passed", report.passed},
    };
}

// Every member is required; the designated initialisers must follow the record's member order.
TeskAnatomicalEventRecordV1310 anatomicalEventFromJSON(const platform::json::Value& value)
{
    namespace json = platform::json;
    return {
        .actorID = json::require<std::int64_t>(value, "actorID"),
        .partKind = json::require<std::string>(value, "partKind"),
        .originY = json::require<float>(value, "originY"),
        .speedMPS = json::require<float>(value, "speedMPS"),
        .approximateDiameterM = json::require<float>(value, "approximateDiameterM"),
    };
}

// Reads back the keys toJSON writes for a report, every one of them required.
TeskAnatomicalAuditReportV1310 anatomicalReportFromJSON(const platform::json::Value& value)
{
    namespace json = platform::json;
    return {
        .totalEventsAudited = json::require<std::int64_t>(value, "totalEventsAudited"),
        .uniqueActorsAudited = json::require<std::int64_t>(value, "uniqueActorsAudited"),
        .maxWholeHeadsForAnyActor = json::require<std::int64_t>(value, "maxWholeHeadsForAnyActor"),
        .maxShardsForAnyActor = json::require<std::int64_t>(value, "maxShardsForAnyActor"),
        .violations = RealismQAJSON::requireStrings(value, "violations"),
        .passed = json::require<bool>(value, "passed"),
    };
}
