#pragma once

// The cloud database: a store of records that is reached only when an account is configured.
// By default nobody is signed in and every request fails saying so; with a connection string
// configured (CloudSettings) the records live in a PostgreSQL database.

#include "platform/cloud/CloudRecord.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class CloudRecordStore {
public:
    using SaveCompletion = std::function<void(CloudSaveResult)>;
    using FetchCompletion = std::function<void(CloudFetchResult)>;
    using ListCompletion = std::function<void(CloudListResult)>;
    using RemoveCompletion = std::function<void(CloudRemoveResult)>;

    CloudRecordStore() = default;
    CloudRecordStore(const CloudRecordStore&) = delete;
    CloudRecordStore& operator=(const CloudRecordStore&) = delete;
    virtual ~CloudRecordStore();

    // Whether an account is configured; it stands in for the platform's identity token.
    virtual bool isSignedIn() const = 0;

    // Requests run in the order they were made, off the caller's thread. Each completion is
    // called exactly once, on a thread of the store (the signed-out store calls it at once,
    // inside the request); hop to the main actor before touching interface state. A save
    // stores the record as the caller's, replacing the caller's own record of that type and
    // name; a remove only ever removes the caller's own.
    virtual void save(CloudRecord record, SaveCompletion completion) = 0;
    virtual void fetch(std::string recordType, std::string recordName,
                       FetchCompletion completion) = 0;
    // One page of every owner's records of the type: the first when `after` is none, else the
    // page that follows that position. Records saved or removed between two pages are or are
    // not in the later ones, but no record that stays is ever left out or given twice.
    virtual void list(std::string recordType, std::optional<CloudListPosition> after,
                      ListCompletion completion) = 0;
    virtual void remove(std::string recordType, std::string recordName,
                        RemoveCompletion completion) = 0;
};

// The description of every failure of the signed-out store.
inline constexpr const char* notSignedInDescription = "Not signed in to a cloud database";

std::shared_ptr<CloudRecordStore> makeSignedOutRecordStore();

// Records in the table "tallowick_cloud_records" of the PostgreSQL database that the libpq
// connection string names. The client creates no table: a database administrator makes it
// with the schema file platform/cloud/sql/records-schema.sql, and the store refuses, when it
// signs in, a table that is not under that file's row-level security and functions, or a role
// that holds other privileges than that file gives the players (any write to the table, or no
// right to call the functions). The server then decides whose a record is: players write only
// through the file's functions, which make the login role that saved a record its owner,
// count its version and stamp it with the server's clock, and only that role replaces or
// removes it, within its quota. The store asks for no more than its own records all the same.
// The connection is opened on the first request and again after it breaks; it must be
// encrypted (TLS) unless the server is on this machine, behind a Unix socket or a loopback
// address. The string is kept in memory only, never shown.
//
// Every request is answered within postgresAnswerTimeout of being asked, however long it
// waited behind others: the server cancels a statement after postgresStatementTimeout (a wait
// for a lock after postgresLockTimeout), and a server that does not answer at all (stopped, or
// its network gone) loses the connection a little later, failing the request with our own
// text; the next request connects afresh. Each save and remove is one statement, so one round
// trip, and it takes effect whole or not at all; one that failed for want of an answer may
// still have taken effect on the server, and saving it again stores the same record.
inline constexpr std::chrono::seconds postgresStatementTimeout{5};
inline constexpr std::chrono::seconds postgresLockTimeout{2};
inline constexpr std::chrono::seconds postgresAnswerTimeout{7};
inline constexpr const char* noAnswerDescription = "The cloud database did not answer in time";
// The failures of signing in, told apart; none names the connection's settings.
inline constexpr const char* unreachableDescription = "The cloud database cannot be reached";
inline constexpr const char* tooManyConnectionsDescription =
    "The cloud database takes no more connections now: too many are open";
inline constexpr const char* unencryptedDescription =
    "The cloud database is on another machine and the connection to it is not encrypted";
inline constexpr const char* signInRefusedDescription =
    "The cloud database refused the sign-in: check the user name and password";
inline constexpr const char* unknownDatabaseDescription =
    "The cloud database named in the settings does not exist on its server";
inline constexpr const char* invalidSettingsDescription =
    "The cloud database connection setting cannot be read";
inline constexpr const char* unprotectedTableDescription =
    "The cloud database's record table is missing or not under the row-level security of "
    "platform/cloud/sql/records-schema.sql; an administrator must run that file";
inline constexpr const char* playerPrivilegesDescription =
    "The cloud database gives this player other privileges than "
    "platform/cloud/sql/records-schema.sql gives the players; an administrator must correct them";
inline constexpr const char* recordTooLargeDescription =
    "The record is larger than the cloud database takes";
inline constexpr const char* quotaDescription =
    "The cloud database holds as many of this player's records as it takes: remove one first";
inline constexpr const char* savedTooMuchDescription =
    "This player has saved more to the cloud database lately than it takes: try again later";
std::shared_ptr<CloudRecordStore> makePostgresRecordStore(std::string connectionString);

// The PostgreSQL store when CloudSettings names a connection string, else the signed-out one.
std::shared_ptr<CloudRecordStore> openConfiguredRecordStore();

} // namespace platform
