#pragma once

// What the store checks at sign-in: that the records table is the one the schema file makes,
// under its row-level security, so that the server and not this client decides whose a record
// is. Read from the catalog in one statement.

#include <optional>
#include <string>
#include <vector>

namespace platform::cloud {

// One row per policy of the table (a single row without a policy when it has none), and no
// row when there is no such table.
extern const std::string recordTableCheckStatement;

struct RecordTablePolicyRow {
    bool rowSecurityEnabled = false;
    bool rowSecurityForced = false;
    bool fieldsBounded = false;
    // The policy's columns of pg_policies; none for a table without policies, and no
    // expression where the policy has none.
    std::optional<std::string> name;
    std::optional<std::string> permissive;
    std::optional<std::string> command;
    std::optional<std::string> usingExpression;
    std::optional<std::string> checkExpression;
};

// Whether the rows show row-level security enabled and forced, the fields' size constraint,
// each of the schema's policies as the schema makes it, and no other permissive policy (which
// could let a role reach rows that are not its own). Restrictive policies only narrow what the
// schema allows and are let be.
bool isProtectedRecordTable(const std::vector<RecordTablePolicyRow>& rows);

} // namespace platform::cloud
