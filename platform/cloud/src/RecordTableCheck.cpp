#include "RecordTableCheck.h"

#include "platform/cloud/CloudRecord.h"

#include <algorithm>
#include <array>

namespace platform::cloud {

const std::string recordTableCheckStatement =
    "SELECT c.relrowsecurity, c.relforcerowsecurity,"
    " EXISTS (SELECT FROM pg_constraint k WHERE k.conrelid = c.oid AND k.contype = 'c'"
    " AND k.convalidated AND pg_get_constraintdef(k.oid) = 'CHECK ((octet_length(fields) <= " +
    std::to_string(cloudRecordFieldsLimit) +
    "))'),"
    " p.policyname, p.permissive, p.cmd, p.qual, p.with_check"
    " FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
    " LEFT JOIN pg_policies p ON p.schemaname = n.nspname AND p.tablename = c.relname"
    " WHERE c.oid = to_regclass('tallowick_cloud_records')";

namespace {

struct ExpectedPolicy {
    const char* name;
    const char* command;
    const char* usingExpression;
    const char* checkExpression;
};

// The policies of the schema file, with their expressions as the server writes them back.
constexpr const char* ownRowAsItself = "((owner = CURRENT_USER) AND (CURRENT_USER = SESSION_USER))";
constexpr std::array<ExpectedPolicy, 4> expectedPolicies = {{
    {"tallowick_records_read", "SELECT", "true", nullptr},
    {"tallowick_records_insert", "INSERT", nullptr, ownRowAsItself},
    {"tallowick_records_update", "UPDATE", "(owner = CURRENT_USER)", ownRowAsItself},
    {"tallowick_records_delete", "DELETE", ownRowAsItself, nullptr},
}};

bool matches(const std::optional<std::string>& column, const char* expected)
{
    return expected == nullptr ? !column.has_value() : column == expected;
}

bool isExpected(const RecordTablePolicyRow& row, const ExpectedPolicy& policy)
{
    return row.name == policy.name && row.permissive == "PERMISSIVE" &&
           row.command == policy.command && matches(row.usingExpression, policy.usingExpression) &&
           matches(row.checkExpression, policy.checkExpression);
}

} // namespace

bool isProtectedRecordTable(const std::vector<RecordTablePolicyRow>& rows)
{
    if (rows.empty() || !std::all_of(rows.begin(), rows.end(), [](const auto& row) {
            return row.rowSecurityEnabled && row.rowSecurityForced && row.fieldsBounded;
        })) {
        return false;
    }
    const bool eachPermissiveExpected = std::all_of(rows.begin(), rows.end(), [](const auto& row) {
        return row.permissive != "PERMISSIVE" ||
               std::any_of(expectedPolicies.begin(), expectedPolicies.end(),
                           [&](const auto& policy) { return isExpected(row, policy); });
    });
    const bool eachExpectedPresent =
        std::all_of(expectedPolicies.begin(), expectedPolicies.end(), [&](const auto& policy) {
            return std::any_of(rows.begin(), rows.end(),
                               [&](const auto& row) { return isExpected(row, policy); });
        });
    return eachPermissiveExpected && eachExpectedPresent;
}

} // namespace platform::cloud
