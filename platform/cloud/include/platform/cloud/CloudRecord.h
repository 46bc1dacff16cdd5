#pragma once

// The records of the cloud database and the answers to its requests. A record is a type, a
// name unique within its type, a set of text fields and the time of the change it carries.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform {

struct CloudRecord {
    std::string recordType;
    std::string recordName;
    std::map<std::string, std::string> fields;
    // When the change this record carries was made, in microseconds since 1970. A save whose
    // stamp is not later than the stored record's leaves the stored record in place, so a
    // late save of an older copy cannot overwrite a newer one.
    std::int64_t modifiedMicroseconds = 0;

    bool operator==(const CloudRecord&) const = default;
};

// What went wrong, in words fit for a status line. It never holds the connection settings.
struct CloudError {
    std::string description;

    bool operator==(const CloudError&) const = default;
};

enum class CloudSaveOutcome { saved, newerRecordKept };
enum class CloudRemoveOutcome { removed, notFound };

using CloudSaveResult = std::variant<CloudSaveOutcome, CloudError>;
// No record when none of that type and name is stored.
using CloudFetchResult = std::variant<std::optional<CloudRecord>, CloudError>;
// Sorted by record name.
using CloudListResult = std::variant<std::vector<CloudRecord>, CloudError>;
using CloudRemoveResult = std::variant<CloudRemoveOutcome, CloudError>;

} // namespace platform
