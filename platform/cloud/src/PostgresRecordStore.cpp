#include "platform/cloud/CloudRecordStore.h"

#include "ConnectionSecurity.h"
#include "RecordTableCheck.h"

#include "platform/cloud/CloudRecordRow.h"
#include "platform/core/WorkerQueue.h"
#include "platform/json/Json.h"

#include <libpq-fe.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <list>
#include <string_view>
#include <vector>

namespace platform {

namespace {

// The texts of the failures. libpq's own messages name hosts, users and files of the
// connection settings, so none of them is passed on.
constexpr const char* refusedDescription = "The cloud database refused the request";
constexpr const char* closedDescription = "The cloud database connection was closed";
constexpr const char* zeroByteDescription =
    "A record type or name holding a zero byte cannot be stored";
constexpr const char* invalidTextDescription = "Record fields must be valid UTF-8 text";

// Players write only through the schema's functions, which take no owner, version or time:
// the server sets the owner to the role that signed in, counts the version and reads its own
// clock. Each call is one statement, so one round trip.
constexpr std::string_view saveStatement = "SELECT public.tallowick_save_record($1, $2, $3)";
constexpr std::string_view removeStatement = "SELECT public.tallowick_remove_record($1, $2)";

// A row whose fields are above the bound travels without them (and is refused as unreadable),
// so an answer stays within the bound even on a table without the schema's constraint.
const std::string selectedColumns = "SELECT record_name, CASE WHEN octet_length(fields) <= " +
                                    std::to_string(cloudRecordFieldsLimit) +
                                    " THEN fields END, owner, version, modified_microseconds"
                                    " FROM public.tallowick_cloud_records";

const std::string fetchStatement =
    selectedColumns + " WHERE record_type = $1 AND record_name = $2 AND owner = session_user";

// Pages by key in the order of the bytes of name, then owner, the primary key's order.
const std::string listOrder = " ORDER BY record_name COLLATE \"C\", owner COLLATE \"C\" LIMIT " +
                              std::to_string(cloudListPageSize);
const std::string firstPageStatement = selectedColumns + " WHERE record_type = $1" + listOrder;
const std::string nextPageStatement =
    selectedColumns +
    " WHERE record_type = $1"
    " AND (record_name COLLATE \"C\", owner COLLATE \"C\") > ($2 COLLATE \"C\", $3 COLLATE \"C\")" +
    listOrder;

struct ConnectionCloser {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
struct ResultClearer {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Connection = std::unique_ptr<PGconn, ConnectionCloser>;
using Result = std::unique_ptr<PGresult, ResultClearer>;

// The state the server reported for a failed sign-in, from libpq's message in its SQLSTATE
// form ("FATAL:  28P01"), which the connection asks for: libpq keeps no result of a failed
// sign-in to read the field from. Nothing when no server answered.
std::optional<std::string> signInState(std::string_view message)
{
    constexpr std::string_view separator = ":  ";
    constexpr std::size_t stateLength = 5;
    std::optional<std::string> state;
    for (std::size_t at = message.find(separator); at != std::string_view::npos;
         at = message.find(separator, at + 1)) {
        const std::string_view rest = message.substr(at + separator.size());
        const std::string_view code = rest.substr(0, stateLength);
        const bool wholeCode =
            code.size() == stateLength && std::all_of(code.begin(), code.end(), [](char each) {
                return (each >= '0' && each <= '9') || (each >= 'A' && each <= 'Z');
            });
        if (wholeCode && (rest.size() == stateLength || rest[stateLength] == '\n')) {
            state = std::string(code);
        }
    }
    return state;
}

// What a failed sign-in means for the user: the password or role (class 28, or no CONNECT
// privilege), the database, else a server that was not reached or not ready.
CloudError signInFailure(PGconn* connection)
{
    if (connection == nullptr) {
        return CloudError{unreachableDescription};
    }
    if (PQconnectionNeedsPassword(connection) == 1) {
        return CloudError{signInRefusedDescription};
    }
    const std::optional<std::string> state = signInState(PQerrorMessage(connection));
    if (state && (state->starts_with("28") || *state == "42501")) {
        return CloudError{signInRefusedDescription};
    }
    if (state == "3D000") {
        return CloudError{unknownDatabaseDescription};
    }
    // The server's connections, or those of the role, are all taken.
    if (state == "53300") {
        return CloudError{tooManyConnectionsDescription};
    }
    return CloudError{unreachableDescription};
}

struct ConnectionOptionsFreer {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

// The user's settings as libpq reads them, with our defaults beneath and what the store needs
// above them.
class ConnectionSettings {
public:
    // Nothing when libpq cannot read the string.
    static std::optional<ConnectionSettings> read(const std::string& connectionString)
    {
        char* error = nullptr;
        std::unique_ptr<PQconninfoOption, ConnectionOptionsFreer> parsed(
            PQconninfoParse(connectionString.c_str(), &error));
        PQfreemem(error);
        if (!parsed) {
            return std::nullopt;
        }
        ConnectionSettings settings;
        cloud::ConnectionTarget target;
        settings.add("connect_timeout", std::to_string(postgresStatementTimeout.count()));
        settings.add("keepalives", "1");
        settings.add("keepalives_idle", "5");
        settings.add("keepalives_interval", "2");
        settings.add("keepalives_count", "3");
        settings.add("tcp_user_timeout",
                     std::to_string(std::chrono::milliseconds(postgresAnswerTimeout).count()));
        settings.add("application_name", "tallowick");
        std::string options;
        for (const PQconninfoOption* option = parsed.get(); option->keyword != nullptr; ++option) {
            if (option->val == nullptr) {
                continue;
            }
            const std::string_view keyword = option->keyword;
            if (keyword == "options") {
                options = option->val;
            } else {
                settings.add(option->keyword, option->val);
            }
            if (keyword == "host") {
                target.host = option->val;
            } else if (keyword == "hostaddr") {
                target.hostAddress = option->val;
            } else if (keyword == "sslmode") {
                target.sslMode = option->val;
            } else if (keyword == "service") {
                target.namesService = true;
            }
        }
        // What libpq takes from the environment where the string is silent.
        const auto fromEnvironment = [](std::optional<std::string>& setting, const char* name) {
            const char* value = std::getenv(name);
            if (!setting && value != nullptr && *value != '\0') {
                setting = value;
            }
        };
        fromEnvironment(target.host, "PGHOST");
        fromEnvironment(target.hostAddress, "PGHOSTADDR");
        fromEnvironment(target.sslMode, "PGSSLMODE");
        const char* service = std::getenv("PGSERVICE");
        target.namesService = target.namesService || (service != nullptr && *service != '\0');
        // Asked for before the sign-in, so that no password crosses a network in the clear.
        if (const std::optional<std::string> sslMode = cloud::sslModeFor(target)) {
            settings.add("sslmode", *sslMode);
        }
        // The server's own time-outs come with the sign-in, after the user's options so that
        // they hold, and the text encoding is what the records are written in.
        const std::string timeout =
            std::to_string(std::chrono::milliseconds(postgresStatementTimeout).count());
        const std::string lockTimeout =
            std::to_string(std::chrono::milliseconds(postgresLockTimeout).count());
        settings.add("options", options + " -c statement_timeout=" + timeout +
                                    " -c lock_timeout=" + lockTimeout);
        settings.add("client_encoding", "UTF8");
        return settings;
    }

    const char* const* keywords() const { return m_keywordPointers.data(); }
    const char* const* values() const { return m_valuePointers.data(); }

private:
    ConnectionSettings() = default;

    void add(std::string keyword, std::string value)
    {
        m_entries.emplace_back(std::move(keyword), std::move(value));
        m_keywordPointers.clear();
        m_valuePointers.clear();
        for (const auto& [eachKeyword, eachValue] : m_entries) {
            m_keywordPointers.push_back(eachKeyword.c_str());
            m_valuePointers.push_back(eachValue.c_str());
        }
        m_keywordPointers.push_back(nullptr);
        m_valuePointers.push_back(nullptr);
    }

    // A list, so the pointers into its strings stay put as it grows.
    std::list<std::pair<std::string, std::string>> m_entries;
    std::vector<const char*> m_keywordPointers;
    std::vector<const char*> m_valuePointers;
};

using Deadline = std::chrono::steady_clock::time_point;

// What the socket is waited for: libpq reads while it flushes, so writing waits for either.
enum class SocketWait { readable, writable, readableOrWritable };

// Waits until the socket is ready as asked, at most until the deadline; false once it has
// passed.
bool waitForSocket(int socket, SocketWait wait, std::chrono::steady_clock::time_point deadline)
{
    const short events = wait == SocketWait::readableOrWritable ? POLLIN | POLLOUT
                         : wait == SocketWait::writable         ? POLLOUT
                                                                : POLLIN;
    pollfd entry{socket, events, 0};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

// One connection, used only by the store's worker thread.
class Database {
public:
    explicit Database(std::string connectionString)
        : m_connectionString(std::move(connectionString))
    {
    }

    // Every statement goes through PQsendQueryParams: values travel apart from the SQL text.
    // Each is one round trip and, outside a transaction, commits whole or not at all. The
    // request fails once the deadline has passed, signing in included.
    std::variant<Result, CloudError> execute(std::string_view statement,
                                             const std::vector<std::string>& parameters,
                                             Deadline deadline)
    {
        if (std::chrono::steady_clock::now() >= deadline) {
            return CloudError{noAnswerDescription};
        }
        if (std::optional<CloudError> failure = connect(deadline)) {
            return std::move(*failure);
        }
        return run(statement, parameters, deadline);
    }

private:
    enum class SignIn { done, failed, timedOut };

    // Signs in and checks the records table and the role's privileges; nothing when the
    // connection is ready.
    std::optional<CloudError> connect(Deadline deadline)
    {
        if (m_connection && PQstatus(m_connection.get()) == CONNECTION_OK) {
            return std::nullopt;
        }
        m_connection.reset();
        const std::optional<ConnectionSettings> settings =
            ConnectionSettings::read(m_connectionString);
        if (!settings) {
            return CloudError{invalidSettingsDescription};
        }
        Connection connection(PQconnectStartParams(settings->keywords(), settings->values(), 0));
        if (!connection) {
            return CloudError{unreachableDescription};
        }
        PQsetErrorVerbosity(connection.get(), PQERRORS_SQLSTATE);
        // The default processor prints the server's notices.
        PQsetNoticeProcessor(
            connection.get(), [](void*, const char*) {}, nullptr);
        const SignIn signedIn = signIn(connection.get(), deadline);
        if (signedIn == SignIn::timedOut) {
            return CloudError{noAnswerDescription};
        }
        if (signedIn == SignIn::failed) {
            return signInFailure(connection.get());
        }
        // Checked again on the connection made, whatever the settings asked for.
        const char* host = PQhost(connection.get());
        const char* address = PQhostaddr(connection.get());
        if (!cloud::isSafeConnection(PQsslInUse(connection.get()) == 1, host ? host : "",
                                     address ? address : "")) {
            return CloudError{unencryptedDescription};
        }
        if (PQsetnonblocking(connection.get(), 1) != 0) {
            return CloudError{unreachableDescription};
        }
        m_connection = std::move(connection);
        std::optional<CloudError> failure = checkRecordTable(deadline);
        if (failure) {
            m_connection.reset();
        }
        return failure;
    }

    // Drives libpq's sign-in without ever blocking past the deadline.
    static SignIn signIn(PGconn* connection, Deadline deadline)
    {
        if (PQstatus(connection) == CONNECTION_BAD) {
            return SignIn::failed;
        }
        PostgresPollingStatusType polled = PGRES_POLLING_WRITING;
        while (polled != PGRES_POLLING_OK) {
            if (polled == PGRES_POLLING_FAILED) {
                return SignIn::failed;
            }
            const SocketWait wait =
                polled == PGRES_POLLING_READING ? SocketWait::readable : SocketWait::writable;
            if (!waitForSocket(PQsocket(connection), wait, deadline)) {
                return std::chrono::steady_clock::now() >= deadline ? SignIn::timedOut
                                                                    : SignIn::failed;
            }
            polled = PQconnectPoll(connection);
        }
        return SignIn::done;
    }

    std::optional<CloudError> checkRecordTable(Deadline deadline)
    {
        auto checked = run(cloud::recordTableCheckStatement, {}, deadline);
        if (auto* error = std::get_if<CloudError>(&checked)) {
            return std::move(*error);
        }
        const PGresult* result = std::get<Result>(checked).get();
        const auto column = [&](int row, int index) -> std::optional<std::string> {
            if (PQgetisnull(result, row, index) == 1) {
                return std::nullopt;
            }
            return std::string(PQgetvalue(result, row, index));
        };
        std::vector<cloud::RecordTablePolicyRow> rows;
        for (int row = 0; row < PQntuples(result); ++row) {
            rows.push_back({.rowSecurityEnabled = column(row, 0) == "t",
                            .rowSecurityForced = column(row, 1) == "t",
                            .fieldsBounded = column(row, 2) == "t",
                            .functionsAsSchema = column(row, 3) == "t",
                            .privilegesAsSchema = column(row, 4) == "t",
                            .name = column(row, 5),
                            .permissive = column(row, 6),
                            .command = column(row, 7),
                            .usingExpression = column(row, 8),
                            .checkExpression = column(row, 9)});
        }
        if (!cloud::isProtectedRecordTable(rows)) {
            return CloudError{unprotectedTableDescription};
        }
        if (!cloud::holdsPlayersPrivileges(rows)) {
            return CloudError{playerPrivilegesDescription};
        }
        return std::nullopt;
    }

    // Sends the statement and reads its answer without ever blocking past the deadline;
    // nothing when the server has not answered by then.
    std::optional<Result> exchange(const std::string& text, const std::vector<const char*>& values,
                                   Deadline deadline)
    {
        PGconn* connection = m_connection.get();
        if (PQsendQueryParams(connection, text.c_str(), static_cast<int>(values.size()), nullptr,
                              values.data(), nullptr, nullptr, 0) != 1) {
            return Result();
        }
        for (int flushed = PQflush(connection); flushed != 0; flushed = PQflush(connection)) {
            if (flushed < 0 ||
                !waitForSocket(PQsocket(connection), SocketWait::readableOrWritable, deadline)) {
                return flushed < 0 ? std::optional<Result>(Result()) : std::nullopt;
            }
            if (PQconsumeInput(connection) != 1) {
                return Result();
            }
        }
        Result last;
        for (;;) {
            while (PQisBusy(connection) == 1) {
                if (!waitForSocket(PQsocket(connection), SocketWait::readable, deadline)) {
                    return std::nullopt;
                }
                if (PQconsumeInput(connection) != 1) {
                    return Result();
                }
            }
            Result next(PQgetResult(connection));
            if (!next) {
                return last;
            }
            // The first failure is the one that tells what went wrong.
            if (!last || PQresultStatus(last.get()) == PGRES_COMMAND_OK ||
                PQresultStatus(last.get()) == PGRES_TUPLES_OK) {
                last = std::move(next);
            }
        }
    }

    std::variant<Result, CloudError>
    run(std::string_view statement, const std::vector<std::string>& parameters, Deadline deadline)
    {
        std::vector<const char*> values;
        values.reserve(parameters.size());
        for (const std::string& parameter : parameters) {
            values.push_back(parameter.c_str());
        }
        std::optional<Result> answered = exchange(std::string(statement), values, deadline);
        if (!answered) {
            // The connection may be in any state now; the next request starts a new one.
            m_connection.reset();
            return CloudError{noAnswerDescription};
        }
        Result result = std::move(*answered);
        const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            return result;
        }
        if (PQstatus(m_connection.get()) != CONNECTION_OK) {
            m_connection.reset();
            return CloudError{unreachableDescription};
        }
        const char* const state =
            result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
        const std::string_view stateText = state != nullptr ? state : "";
        // The server gave up on the statement at its own time-out, or on a lock it waited
        // for.
        if (stateText == "57014" || stateText == "55P03") {
            return CloudError{noAnswerDescription};
        }
        // The schema's functions refuse a save beyond the player's quotas.
        if (stateText == "TWQ01") {
            return CloudError{quotaDescription};
        }
        if (stateText == "TWQ02") {
            return CloudError{savedTooMuchDescription};
        }
        // A check constraint: a record larger than the table takes.
        if (stateText == "23514") {
            return CloudError{recordTooLargeDescription};
        }
        // The table or a function went, or a privilege: the next request checks them again.
        if (stateText == "42P01" || stateText == "42883" || stateText == "42501") {
            m_connection.reset();
        }
        return CloudError{refusedDescription};
    }

    std::string m_connectionString;
    Connection m_connection;
};

bool holdsZeroByte(std::string_view text)
{
    return text.find('\0') != std::string_view::npos;
}

// Null when the fields cannot be written as JSON text (invalid UTF-8).
std::optional<std::string> encodeFields(const std::map<std::string, std::string>& fields)
{
    json::Value object = json::Value::object();
    for (const auto& [name, value] : fields) {
        object[name] = value;
    }
    try {
        return json::encodeCompact(object);
    } catch (const json::EncodingError&) {
        return std::nullopt;
    }
}

// The one value a function's call answered, or nothing for any other answer.
std::optional<std::string_view> onlyValue(const Result& result)
{
    if (PQntuples(result.get()) != 1 || PQnfields(result.get()) != 1 ||
        PQgetisnull(result.get(), 0, 0) == 1) {
        return std::nullopt;
    }
    return std::string_view(PQgetvalue(result.get(), 0, 0));
}

// The fewest bytes the fields take as compact JSON: each text in quotes, a colon after each
// name, commas between members, braces around. Escapes only add to it.
std::size_t leastEncodedSize(const std::map<std::string, std::string>& fields)
{
    std::size_t size = 2 + (fields.empty() ? 0 : fields.size() - 1);
    for (const auto& [name, value] : fields) {
        size += name.size() + value.size() + 5;
    }
    return size;
}

CloudSaveResult saveRecord(Database& database, Deadline deadline, const CloudRecord& record)
{
    if (holdsZeroByte(record.recordType) || holdsZeroByte(record.recordName)) {
        return CloudError{zeroByteDescription};
    }
    // Checked before the encoding, so that a record far too large never takes memory twice.
    if (record.recordType.size() > cloudRecordKeyLimit ||
        record.recordName.size() > cloudRecordKeyLimit ||
        leastEncodedSize(record.fields) > cloudRecordFieldsLimit) {
        return CloudError{recordTooLargeDescription};
    }
    const std::optional<std::string> fields = encodeFields(record.fields);
    if (!fields) {
        return CloudError{invalidTextDescription};
    }
    if (fields->size() > cloudRecordFieldsLimit) {
        return CloudError{recordTooLargeDescription};
    }
    auto executed =
        database.execute(saveStatement, {record.recordType, record.recordName, *fields}, deadline);
    if (auto* error = std::get_if<CloudError>(&executed)) {
        return std::move(*error);
    }
    // The function answers the version it stored.
    return onlyValue(std::get<Result>(executed)) ? CloudSaveResult(CloudSaveOutcome::saved)
                                                 : CloudSaveResult(CloudError{refusedDescription});
}

std::optional<std::string_view> columnOf(const PGresult* result, int row, int column)
{
    if (PQgetisnull(result, row, column) == 1) {
        return std::nullopt;
    }
    return std::string_view(PQgetvalue(result, row, column),
                            static_cast<std::size_t>(PQgetlength(result, row, column)));
}

// The record of a row of (record_name, fields, owner, version, modified_microseconds).
std::variant<CloudRecord, CloudError> recordOfRow(const PGresult* result, int row,
                                                  std::string_view recordType)
{
    return decodeCloudRecordRow(recordType, {.recordName = columnOf(result, row, 0),
                                             .fields = columnOf(result, row, 1),
                                             .owner = columnOf(result, row, 2),
                                             .version = columnOf(result, row, 3),
                                             .modifiedMicroseconds = columnOf(result, row, 4)});
}

// True for a type or name the table cannot hold, of which there are no records.
bool isNoKey(std::string_view text)
{
    return holdsZeroByte(text) || text.size() > cloudRecordKeyLimit;
}

CloudFetchResult fetchRecord(Database& database, Deadline deadline, const std::string& recordType,
                             const std::string& recordName)
{
    if (isNoKey(recordType) || isNoKey(recordName)) {
        return std::optional<CloudRecord>();
    }
    auto executed = database.execute(fetchStatement, {recordType, recordName}, deadline);
    if (auto* error = std::get_if<CloudError>(&executed)) {
        return std::move(*error);
    }
    const PGresult* result = std::get<Result>(executed).get();
    if (PQntuples(result) == 0) {
        return std::optional<CloudRecord>();
    }
    std::variant<CloudRecord, CloudError> record = recordOfRow(result, 0, recordType);
    if (auto* error = std::get_if<CloudError>(&record)) {
        return std::move(*error);
    }
    return std::optional<CloudRecord>(std::move(std::get<CloudRecord>(record)));
}

// Rows that are no records are left out of the page; the position after the last row read
// stays the key of that row, which the server gives however the rest of it reads.
CloudListResult listRecords(Database& database, Deadline deadline, const std::string& recordType,
                            const std::optional<CloudListPosition>& after)
{
    if (isNoKey(recordType)) {
        return CloudRecordPage();
    }
    auto executed = after
                        ? database.execute(nextPageStatement,
                                           {recordType, after->recordName, after->owner}, deadline)
                        : database.execute(firstPageStatement, {recordType}, deadline);
    if (auto* error = std::get_if<CloudError>(&executed)) {
        return std::move(*error);
    }
    const PGresult* result = std::get<Result>(executed).get();
    const int rows = PQntuples(result);
    CloudRecordPage page;
    for (int row = 0; row < rows; ++row) {
        std::variant<CloudRecord, CloudError> record = recordOfRow(result, row, recordType);
        if (auto* decoded = std::get_if<CloudRecord>(&record)) {
            page.records.push_back(std::move(*decoded));
        }
    }
    if (rows > 0 && static_cast<std::size_t>(rows) == cloudListPageSize) {
        page.next =
            CloudListPosition{PQgetvalue(result, rows - 1, 0), PQgetvalue(result, rows - 1, 2)};
    }
    return page;
}

CloudRemoveResult removeRecord(Database& database, Deadline deadline, const std::string& recordType,
                               const std::string& recordName)
{
    if (isNoKey(recordType) || isNoKey(recordName)) {
        return CloudRemoveOutcome::notFound;
    }
    auto executed = database.execute(removeStatement, {recordType, recordName}, deadline);
    if (auto* error = std::get_if<CloudError>(&executed)) {
        return std::move(*error);
    }
    const std::optional<std::string_view> found = onlyValue(std::get<Result>(executed));
    if (!found) {
        return CloudError{refusedDescription};
    }
    return *found == "t" ? CloudRemoveOutcome::removed : CloudRemoveOutcome::notFound;
}

// A request runs with the database, or without one once the store has been let go, and with
// its deadline, counted from when it was asked.
using Request = std::function<void(Database*, Deadline)>;

class PostgresRecordStore final : public CloudRecordStore {
public:
    explicit PostgresRecordStore(std::string connectionString)
        : m_database(std::make_shared<Database>(std::move(connectionString)))
    {
    }

    // The requests already queued still run, on the worker.
    ~PostgresRecordStore() override = default;

    bool isSignedIn() const override { return true; }

    void save(CloudRecord record, SaveCompletion completion) override
    {
        enqueue([record = std::move(record),
                 completion = std::move(completion)](Database* database, Deadline deadline) {
            completion(database ? saveRecord(*database, deadline, record)
                                : CloudSaveResult(CloudError{closedDescription}));
        });
    }

    void fetch(std::string recordType, std::string recordName, FetchCompletion completion) override
    {
        enqueue([recordType = std::move(recordType), recordName = std::move(recordName),
                 completion = std::move(completion)](Database* database, Deadline deadline) {
            completion(database ? fetchRecord(*database, deadline, recordType, recordName)
                                : CloudFetchResult(CloudError{closedDescription}));
        });
    }

    void list(std::string recordType, std::optional<CloudListPosition> after,
              ListCompletion completion) override
    {
        enqueue([recordType = std::move(recordType), after = std::move(after),
                 completion = std::move(completion)](Database* database, Deadline deadline) {
            completion(database ? listRecords(*database, deadline, recordType, after)
                                : CloudListResult(CloudError{closedDescription}));
        });
    }

    void remove(std::string recordType, std::string recordName,
                RemoveCompletion completion) override
    {
        enqueue([recordType = std::move(recordType), recordName = std::move(recordName),
                 completion = std::move(completion)](Database* database, Deadline deadline) {
            completion(database ? removeRecord(*database, deadline, recordType, recordName)
                                : CloudRemoveResult(CloudError{closedDescription}));
        });
    }

private:
    void enqueue(Request request)
    {
        // The request holds the database too, so that a completion that lets the store go
        // does not pull it from under the requests after it.
        const Deadline deadline = std::chrono::steady_clock::now() + postgresAnswerTimeout;
        m_worker.post([database = m_database, request = std::move(request), deadline] {
            request(database.get(), deadline);
        });
    }

    std::shared_ptr<Database> m_database;
    WorkerQueue m_worker{"record store", PendingJobsOnStop::run};
};

} // namespace

std::shared_ptr<CloudRecordStore> makePostgresRecordStore(std::string connectionString)
{
    return std::make_shared<PostgresRecordStore>(std::move(connectionString));
}

} // namespace platform
