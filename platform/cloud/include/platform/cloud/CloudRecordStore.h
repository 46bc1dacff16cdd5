#pragma once

// The cloud database: a store of records that is reached only when an account is configured.
// By default nobody is signed in and every request fails saying so; with a connection string
// configured (CloudSettings) the records live in a PostgreSQL database.

#include "platform/cloud/CloudRecord.h"

#include <chrono>
#include <functional>
#include <memory>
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
    virtual void list(std::string recordType, ListCompletion completion) = 0;
    virtual void remove(std::string recordType, std::string recordName,
                        RemoveCompletion completion) = 0;
};

// The description of every failure of the signed-out store.
inline constexpr const char* notSignedInDescription = "Not signed in to a cloud database";

std::shared_ptr<CloudRecordStore> makeSignedOutRecordStore();

// Records in the table "tallowick_cloud_records" of the PostgreSQL database that the libpq
// connection string names; the table is created when missing. The owner of a record is the
// database's session user, which the server sets from the login. The connection is opened on
// the first request and again after it breaks. The string is kept in memory only, never shown.
//
// Every request is answered within postgresAnswerTimeout: the server cancels a statement after
// postgresStatementTimeout, and a server that does not answer at all (stopped, or its network
// gone) loses the connection a little later, failing the request with our own text; the next
// request connects afresh.
inline constexpr std::chrono::seconds postgresStatementTimeout{5};
inline constexpr std::chrono::seconds postgresAnswerTimeout{7};
inline constexpr const char* noAnswerDescription = "The cloud database did not answer in time";
std::shared_ptr<CloudRecordStore> makePostgresRecordStore(std::string connectionString);

// The PostgreSQL store when CloudSettings names a connection string, else the signed-out one.
std::shared_ptr<CloudRecordStore> openConfiguredRecordStore();

} // namespace platform
