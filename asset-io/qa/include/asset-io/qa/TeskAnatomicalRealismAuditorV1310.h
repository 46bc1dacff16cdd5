#pragma once

// The anatomical event auditor: judges the dismemberment events a game emitted for physical
// and anatomical plausibility (starting heights, launch speeds, head and shard sizes, and how
// many heads, arms and legs one actor can lose). Every finding is a violation text.

#include "platform/json/JsonValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TeskAnatomicalEventRecordV1310 {
    std::int64_t actorID = 0;
    std::string partKind;
    float originY = 0;
    float speedMPS = 0;
    float approximateDiameterM = 0;

    friend bool operator==(const TeskAnatomicalEventRecordV1310&,
                           const TeskAnatomicalEventRecordV1310&) = default;
};

struct TeskAnatomicalAuditReportV1310 {
    std::int64_t totalEventsAudited = 0;
    std::int64_t uniqueActorsAudited = 0;
    std::int64_t maxWholeHeadsForAnyActor = 0;
    std::int64_t maxShardsForAnyActor = 0;
    std::vector<std::string> violations;
    bool passed = false;

    friend bool operator==(const TeskAnatomicalAuditReportV1310&,
                           const TeskAnatomicalAuditReportV1310&) = default;
};

struct HeadDuplicationTrapResult {
    bool caughtMultiHeadBug = false;
    bool caughtMutualExclusionBug = false;
    std::string summary;
};

namespace TeskAnatomicalRealismAuditorV1310 {

TeskAnatomicalAuditReportV1310 audit(const std::vector<TeskAnatomicalEventRecordV1310>& events);

// Audits two built-in faulty event lists and says whether each fault was caught.
HeadDuplicationTrapResult runHeadDuplicationTrapSelfTest();

// A JSON array of event records, as games hand them over; none for anything else (text that
// is not JSON, a missing key, a wrong type, an actor ID beyond 64 bits). Never throws.
std::optional<std::vector<TeskAnatomicalEventRecordV1310>>
decodeEventList(std::string_view jsonText);

} // namespace TeskAnatomicalRealismAuditorV1310

// JSON with the field names as keys; the readers throw platform::json::DecodingError.
platform::json::Value toJSON(const TeskAnatomicalEventRecordV1310& event);
platform::json::Value toJSON(const TeskAnatomicalAuditReportV1310& report);
TeskAnatomicalEventRecordV1310 anatomicalEventFromJSON(const platform::json::Value& value);
TeskAnatomicalAuditReportV1310 anatomicalReportFromJSON(const platform::json::Value& value);
