/*
 * Writes the receipt's four fields as JSON under their own names and reads them back with
 * json::require, whose errors pass out of fromJSON. Both methods must use the same key strings.
 */
#include "TallowickCreatorStudio/ThermalBudget/TeskDrawCallAuditReceiptV1300.h"

#include "platform/json/Json.h"

namespace json = platform::json;

json::Value TeskDrawCallAuditReceiptV1300::toJSON() const
{
    json::Value value = json::Value::object();
    value["rawNodeCount"] = rawNodeCount;
    value["batchedChunkCount"] = batchedChunkCount;
    value["reductionFactor"] = reductionFactor;
    value["totalTrianglesApprox"] = totalTrianglesApprox;
    return value;
}

TeskDrawCallAuditReceiptV1300 TeskDrawCallAuditReceiptV1300::fromJSON(const json::Value& value)
{
    TeskDrawCallAuditReceiptV1300 receipt;
    receipt.rawNodeCount = json::require<std::int64_t>(value, "rawNodeCount");
    receipt.batchedChunkCount = json::require<std::int64_t>(value, "batchedChunkCount");
    // reductionFactor is the only field read as a double.
    receipt.reductionFactor = json::require<double>(value, "reductionFactor");
    receipt.totalTrianglesApprox = json::require<std::int64_t>(value, "totalTrianglesApprox");
    return receipt;
}
