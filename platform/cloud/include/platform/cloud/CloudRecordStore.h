#pragma once

// The cloud database: a store of records that is reached only when an account is configured.
// By default nobody is signed in and every request fails saying so; with a connection string
// configured (CloudSettings) the records live in a PostgreSQL database.

#include "platform/cloud/CloudRecord.h"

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
    // inside the request); hop to the main actor before touching interface state.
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
// connection string names; the table is created when missing. The connection is opened on the
// first request and again after it breaks. The string is kept in memory only, never shown.
std::shared_ptr<CloudRecordStore> makePostgresRecordStore(std::string connectionString);

// The PostgreSQL store when CloudSettings names a connection string, else the signed-out one.
std::shared_ptr<CloudRecordStore> openConfiguredRecordStore();

} // namespace platform
