#pragma once

// The records of the cloud database and the answers to its requests. A record is a type, a
// name, a set of text fields, and what the database itself says of it: whose it is, which
// version of it this is and when that version was stored. Each owner has at most one record
// of a type and name; only the owner replaces or removes it.

#include <cstddef>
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
    // Set by the database and ignored when saving: the account that saved the record, a
    // version counted up by the database with every save, and the database's clock at that
    // save in microseconds since 1970. No client's clock decides which copy is newer.
    std::string owner;
    std::int64_t version = 0;
    std::int64_t modifiedMicroseconds = 0;

    bool operator==(const CloudRecord&) const = default;
};

// What went wrong, in words fit for a status line. It never holds the connection settings.
struct CloudError {
    std::string description;

    bool operator==(const CloudError&) const = default;
};

// What one record may hold, which the database's schema holds it to as well: its fields,
// written as one JSON object of texts, at most cloudRecordFieldsLimit bytes, its type and its
// name at most cloudRecordKeyLimit bytes each. A list answers at most cloudListPageSize records
// a call, so that no answer moves much more than 4 MiB (64 records of at most 65,895 bytes of
// columns).
inline constexpr std::size_t cloudRecordFieldsLimit = 65536;
inline constexpr std::size_t cloudRecordKeyLimit = 256;
inline constexpr std::size_t cloudListPageSize = 64;

// Where a list goes on: after the record of this name and owner, in the order of the list.
struct CloudListPosition {
    std::string recordName;
    std::string owner;

    bool operator==(const CloudListPosition&) const = default;
};

// One page of a list. `next` is where the following page starts; none once the list is done.
struct CloudRecordPage {
    std::vector<CloudRecord> records;
    std::optional<CloudListPosition> next;

    bool operator==(const CloudRecordPage&) const = default;
};

enum class CloudSaveOutcome { saved };
enum class CloudRemoveOutcome { removed, notFound };

using CloudSaveResult = std::variant<CloudSaveOutcome, CloudError>;
// The caller's own record of that type and name; no record when the caller has none.
using CloudFetchResult = std::variant<std::optional<CloudRecord>, CloudError>;
// Every owner's records, sorted by the bytes of the record name, then of the owner, a page at a
// time.
using CloudListResult = std::variant<CloudRecordPage, CloudError>;
using CloudRemoveResult = std::variant<CloudRemoveOutcome, CloudError>;

} // namespace platform
