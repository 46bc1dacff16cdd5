// Feeds arbitrary bytes to the anatomical event-list reader. Whatever the bytes, it either
// refuses them or gives events that the auditor audits without fault, and whose report
// accounts for every event and survives its own JSON round trip when it has a JSON text.

#include "asset-io/qa/TeskAnatomicalRealismAuditorV1310.h"

#include "platform/json/Json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void require(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto events = TeskAnatomicalRealismAuditorV1310::decodeEventList(text);
    if (!events) {
        return 0;
    }
    const TeskAnatomicalAuditReportV1310 report = TeskAnatomicalRealismAuditorV1310::audit(*events);
    require(report.totalEventsAudited == static_cast<std::int64_t>(events->size()));
    require(report.uniqueActorsAudited <= report.totalEventsAudited);
    require(report.passed == report.violations.empty());
    try {
        const std::string encoded = platform::json::encodePretty(toJSON(report));
        require(anatomicalReportFromJSON(platform::json::decode(encoded)) == report);
    } catch (const platform::json::EncodingError&) {
        // Part kinds that are not valid UTF-8 have no JSON text; the audit still stands.
    }
    return 0;
}
