#include "RecordTableCheck.h"

#include "platform/cloud/CloudRecord.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace platform::cloud {

namespace {

// The schema's functions, or null where there is none of that name and signature.
constexpr std::string_view saveFunction =
    "to_regprocedure('public.tallowick_save_record(text, text, text)')";
constexpr std::string_view removeFunction =
    "to_regprocedure('public.tallowick_remove_record(text, text)')";

} // namespace

// The privileges are those of current_user, the login role the store signed in as (it never
// changes role). A write privilege on any column counts, as does membership of the table
// owner's role, through which the role could take all the owner's rights.
const std::string recordTableCheckStatement =
    "SELECT c.relrowsecurity, c.relforcerowsecurity,"
    " EXISTS (SELECT FROM pg_constraint k WHERE k.conrelid = c.oid AND k.contype = 'c'"
    " AND k.convalidated AND pg_get_constraintdef(k.oid) = 'CHECK ((octet_length(fields) <= " +
    std::to_string(cloudRecordFieldsLimit) +
    "))'),"
    " to_regclass('public.tallowick_cloud_quotas') IS NOT NULL AND (SELECT count(*) = 2"
    " FROM pg_proc f WHERE f.oid IN (" +
    std::string(saveFunction) + ", " + std::string(removeFunction) +
    ") AND f.prosecdef AND f.proowner = c.relowner"
    " AND 'search_path=pg_catalog, public, pg_temp' = ANY (f.proconfig)),"
    " has_table_privilege(c.oid, 'SELECT')"
    " AND NOT has_any_column_privilege(c.oid, 'INSERT, UPDATE, REFERENCES')"
    " AND NOT has_table_privilege(c.oid, 'DELETE, TRUNCATE, TRIGGER')"
    " AND NOT pg_has_role(c.relowner, 'MEMBER')"
    " AND coalesce(has_function_privilege(" +
    std::string(saveFunction) +
    ", 'EXECUTE'), false)"
    " AND coalesce(has_function_privilege(" +
    std::string(removeFunction) +
    ", 'EXECUTE'), false)"
    " AND coalesce(NOT has_any_column_privilege(to_regclass('public.tallowick_cloud_quotas'),"
    " 'INSERT, UPDATE, REFERENCES') AND NOT has_table_privilege("
    "to_regclass('public.tallowick_cloud_quotas'), 'DELETE, TRUNCATE, TRIGGER'), false)"
    // A player able to lock a row of the savers could hold up another's saves; a schema of an
    // earlier version has no savers.
    " AND coalesce(NOT has_any_column_privilege(to_regclass('public.tallowick_cloud_savers'),"
    " 'INSERT, UPDATE, REFERENCES') AND NOT has_table_privilege("
    "to_regclass('public.tallowick_cloud_savers'), 'DELETE, TRUNCATE, TRIGGER'), true),"
    " p.policyname, p.permissive, p.cmd, p.qual, p.with_check"
    " FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
    " LEFT JOIN pg_policies p ON p.schemaname = n.nspname AND p.tablename = c.relname"
    " WHERE c.oid = to_regclass('public.tallowick_cloud_records')";

namespace {

struct ExpectedPolicy {
    const char* name;
    const char* command;
    const char* usingExpression;
    const char* checkExpression;
};

// The policies of the schema file, with their expressions as the server writes them back.
constexpr const char* signedInRolesRow = "(owner = SESSION_USER)";
constexpr std::array<ExpectedPolicy, 4> expectedPolicies = {{
    {"tallowick_records_read", "SELECT", "true", nullptr},
    {"tallowick_records_insert", "INSERT", nullptr, signedInRolesRow},
    {"tallowick_records_update", "UPDATE", signedInRolesRow, signedInRolesRow},
    {"tallowick_records_delete", "DELETE", signedInRolesRow, nullptr},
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
            return row.rowSecurityEnabled && row.rowSecurityForced && row.fieldsBounded &&
                   row.functionsAsSchema;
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

bool holdsPlayersPrivileges(const std::vector<RecordTablePolicyRow>& rows)
{
    return !rows.empty() && std::all_of(rows.begin(), rows.end(),
                                        [](const auto& row) { return row.privilegesAsSchema; });
}

} // namespace platform::cloud
