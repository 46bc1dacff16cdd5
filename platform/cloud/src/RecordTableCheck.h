#pragma once

// What the store checks at sign-in: that the records table is the one the schema file makes,
// under its row-level security and with its writing functions, so that the server and not this
// client decides whose a record is; and that the signed-in role holds the players' privileges
// and no more, so that it reaches the table only through those functions. Read from the
// catalog in one statement.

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
    // The quota table and the saving and removing functions are there, each function running
    // as the table's owner with the schema's fixed search path.
    bool functionsAsSchema = false;
    // The role may read the table and call the functions, and may not write, lock for writing,
    // reference or add triggers to the table or the quotas, nor act as the table's owner.
    bool privilegesAsSchema = false;
    // The policy's columns of pg_policies; none for a table without policies, and no
    // expression where the policy has none.
    std::optional<std::string> name;
    std::optional<std::string> permissive;
    std::optional<std::string> command;
    std::optional<std::string> usingExpression;
    std::optional<std::string> checkExpression;
};

// Whether the rows show row-level security enabled and forced, the fields' size constraint,
// the schema's functions, each of the schema's policies as the schema makes it, and no other
// permissive policy (which could let a role reach rows that are not its own). Restrictive
// policies only narrow what the schema allows and are let be.
bool isProtectedRecordTable(const std::vector<RecordTablePolicyRow>& rows);

// Whether the rows show that the role holds exactly the players' privileges.
bool holdsPlayersPrivileges(const std::vector<RecordTablePolicyRow>& rows);

} // namespace platform::cloud
