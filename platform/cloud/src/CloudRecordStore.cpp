/*
 * Gives the abstract store its out-of-line destructor, a signed-out store, and the factory that
 * picks a store from the settings. The signed-out store fails every request synchronously, inside
 * the call, with notSignedInDescription.
 */
#include "platform/cloud/CloudRecordStore.h"

#include "platform/cloud/CloudSettings.h"

namespace platform {

CloudRecordStore::~CloudRecordStore() = default;

namespace {

// Each request ignores its arguments and calls its completion once, before returning.
class SignedOutRecordStore final : public CloudRecordStore {
public:
    bool isSignedIn() const override { return false; }

    void save(CloudRecord, SaveCompletion completion) override
    {
        completion(CloudError{notSignedInDescription});
    }
    void fetch(std::string, std::string, FetchCompletion completion) override
    {
        completion(CloudError{notSignedInDescription});
    }
    void list(std::string, std::optional<CloudListPosition>, ListCompletion completion) override
    {
        completion(CloudError{notSignedInDescription});
    }
    void remove(std::string, std::string, RemoveCompletion completion) override
    {
        completion(CloudError{notSignedInDescription});
    }
};

} // namespace

std::shared_ptr<CloudRecordStore> makeSignedOutRecordStore()
{
    return std::make_shared<SignedOutRecordStore>();
}

std::shared_ptr<CloudRecordStore> openConfiguredRecordStore()
{
    // The settings are read on every call. Any connection string that is present picks the
    // PostgreSQL store, even one that cannot be read; only an absent one gives the signed-out
    // store.
    if (std::optional<std::string> connectionString = CloudSettings::connectionString()) {
        return makePostgresRecordStore(std::move(*connectionString));
    }
    return makeSignedOutRecordStore();
}

} // namespace platform
