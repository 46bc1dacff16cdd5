#include "platform/cloud/CloudRecordStore.h"

#include "platform/core/WorkerQueue.h"
#include "platform/json/Json.h"

#include <libpq-fe.h>

#include <poll.h>

#include <cerrno>
#include <charconv>
#include <string_view>
#include <vector>

namespace platform {

namespace {

// The texts of the failures. libpq's own messages name hosts, users and files of the
// connection settings, so none of them is passed on.
constexpr const char* unreachableDescription = "The cloud database cannot be reached";
constexpr const char* refusedDescription = "The cloud database refused the request";
constexpr const char* unreadableDescription =
    "The cloud database holds a record that cannot be read";
constexpr const char* closedDescription = "The cloud database connection was closed";
constexpr const char* zeroByteDescription =
    "A record type or name holding a zero byte cannot be stored";
constexpr const char* invalidTextDescription = "Record fields must be valid UTF-8 text";

// Serialises the table's creation between clients: two concurrent CREATE TABLE IF NOT EXISTS
// can otherwise both try to create it, and one fails.
constexpr std::string_view tableCreationLockKey = "7461627761726331";

// The owner is always the session user: the server sets it from the login, no client sends
// it, and it keys the record with its type and name, so that one owner's save or remove can
// never reach another's record. The version and the stamp come from the server too.
constexpr std::string_view createTableStatement =
    "CREATE TABLE IF NOT EXISTS tallowick_cloud_records ("
    " record_type text NOT NULL,"
    " owner text NOT NULL DEFAULT session_user,"
    " record_name text NOT NULL,"
    " fields text NOT NULL,"
    " version bigint NOT NULL,"
    " modified_microseconds bigint NOT NULL,"
    " PRIMARY KEY (record_type, owner, record_name))";

constexpr std::string_view serverMicroseconds =
    "(extract(epoch FROM clock_timestamp()) * 1000000)::bigint";

const std::string saveStatement =
    "INSERT INTO tallowick_cloud_records AS stored"
    " (record_type, owner, record_name, fields, version, modified_microseconds)"
    " VALUES ($1, session_user, $2, $3, 1, " +
    std::string(serverMicroseconds) +
    ")"
    " ON CONFLICT (record_type, owner, record_name) DO UPDATE"
    " SET fields = excluded.fields, version = stored.version + 1,"
    " modified_microseconds = greatest(stored.modified_microseconds,"
    " excluded.modified_microseconds)"
    " WHERE stored.owner = session_user";

constexpr std::string_view fetchStatement =
    "SELECT record_name, fields, owner, version, modified_microseconds"
    " FROM tallowick_cloud_records"
    " WHERE record_type = $1 AND record_name = $2 AND owner = session_user";

constexpr std::string_view listStatement =
    "SELECT record_name, fields, owner, version, modified_microseconds"
    " FROM tallowick_cloud_records"
    " WHERE record_type = $1 ORDER BY record_name COLLATE \"C\", owner COLLATE \"C\"";

constexpr std::string_view removeStatement =
    "DELETE FROM tallowick_cloud_records"
    " WHERE record_type = $1 AND record_name = $2 AND owner = session_user";

struct ConnectionCloser {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
struct ResultClearer {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Connection = std::unique_ptr<PGconn, ConnectionCloser>;
using Result = std::unique_ptr<PGresult, ResultClearer>;

// One connection, used only by the store's worker thread.
class Database {
public:
    explicit Database(std::string connectionString)
        : m_connectionString(std::move(connectionString))
    {
    }

    // Every statement goes through PQexecParams: values travel apart from the SQL text.
    std::variant<Result, CloudError> execute(std::string_view statement,
                                             const std::vector<std::string>& parameters)
    {
        if (!connect()) {
            return CloudError{unreachableDescription};
        }
        return run(statement, parameters);
    }

    // For changes: a change whose answer does not come in time is never committed, as the
    // server rolls back what a lost connection left open, so a failed save has not happened.
    std::variant<Result, CloudError>
    executeInTransaction(std::string_view statement, const std::vector<std::string>& parameters)
    {
        auto begun = execute("BEGIN", {});
        if (auto* error = std::get_if<CloudError>(&begun)) {
            return std::move(*error);
        }
        auto changed = run(statement, parameters);
        if (std::holds_alternative<CloudError>(changed)) {
            return changed;
        }
        auto committed = run("COMMIT", {});
        if (auto* error = std::get_if<CloudError>(&committed)) {
            return std::move(*error);
        }
        return changed;
    }

private:
    bool connect()
    {
        if (m_connection && PQstatus(m_connection.get()) == CONNECTION_OK) {
            return true;
        }
        m_connection.reset();
        // Later entries override earlier ones: the time-outs and keep-alives are defaults the
        // user's string may change, the text encoding is what the records are written in.
        const std::string connectSeconds = std::to_string(postgresStatementTimeout.count());
        const std::string userTimeout =
            std::to_string(std::chrono::milliseconds(postgresAnswerTimeout).count());
        const char* const keywords[] = {"connect_timeout",  "keepalives",
                                        "keepalives_idle",  "keepalives_interval",
                                        "keepalives_count", "tcp_user_timeout",
                                        "application_name", "dbname",
                                        "client_encoding",  nullptr};
        const char* const values[] = {
            connectSeconds.c_str(),     "1",    "5",    "2", "3", userTimeout.c_str(), "tallowick",
            m_connectionString.c_str(), "UTF8", nullptr};
        Connection connection(PQconnectdbParams(keywords, values, 1));
        if (!connection || PQstatus(connection.get()) != CONNECTION_OK ||
            PQsetnonblocking(connection.get(), 1) != 0) {
            return false;
        }
        // The default processor prints the server's notices ("relation already exists").
        PQsetNoticeProcessor(
            connection.get(), [](void*, const char*) {}, nullptr);
        m_connection = std::move(connection);
        const std::string statementTimeout =
            "SET statement_timeout = " +
            std::to_string(std::chrono::milliseconds(postgresStatementTimeout).count());
        if (!std::holds_alternative<Result>(run(statementTimeout, {})) || !createTable()) {
            m_connection.reset();
            return false;
        }
        return true;
    }

    bool createTable()
    {
        const std::vector<std::string> lockKey = {std::string(tableCreationLockKey)};
        const bool created = std::holds_alternative<Result>(run("BEGIN", {})) &&
                             std::holds_alternative<Result>(
                                 run("SELECT pg_advisory_xact_lock($1::bigint)", lockKey)) &&
                             std::holds_alternative<Result>(run(createTableStatement, {})) &&
                             std::holds_alternative<Result>(run("COMMIT", {}));
        return created;
    }

    // What the socket is waited for: libpq reads while it flushes, so writing waits for either.
    enum class SocketWait { readable, readableOrWritable };

    // Waits until the connection's socket is ready as asked, at most until the deadline; false
    // once it has passed.
    bool waitForSocket(SocketWait wait, std::chrono::steady_clock::time_point deadline) const
    {
        const short events = wait == SocketWait::readableOrWritable ? POLLIN | POLLOUT : POLLIN;
        pollfd entry{PQsocket(m_connection.get()), events, 0};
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

    // Sends the statement and reads its answer without ever blocking past the answer time-out;
    // nothing when the server has not answered by then.
    std::optional<Result> exchange(const std::string& text, const std::vector<const char*>& values)
    {
        const auto deadline = std::chrono::steady_clock::now() + postgresAnswerTimeout;
        PGconn* connection = m_connection.get();
        if (PQsendQueryParams(connection, text.c_str(), static_cast<int>(values.size()), nullptr,
                              values.data(), nullptr, nullptr, 0) != 1) {
            return Result();
        }
        for (int flushed = PQflush(connection); flushed != 0; flushed = PQflush(connection)) {
            if (flushed < 0 || !waitForSocket(SocketWait::readableOrWritable, deadline)) {
                return flushed < 0 ? std::optional<Result>(Result()) : std::nullopt;
            }
            if (PQconsumeInput(connection) != 1) {
                return Result();
            }
        }
        Result last;
        for (;;) {
            while (PQisBusy(connection) == 1) {
                if (!waitForSocket(SocketWait::readable, deadline)) {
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

    std::variant<Result, CloudError> run(std::string_view statement,
                                         const std::vector<std::string>& parameters)
    {
        std::vector<const char*> values;
        values.reserve(parameters.size());
        for (const std::string& parameter : parameters) {
            values.push_back(parameter.c_str());
        }
        std::optional<Result> answered = exchange(std::string(statement), values);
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
        // The server gave up on the statement at its own time-out.
        const char* const state =
            result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
        const bool cancelled = state != nullptr && std::string_view(state) == "57014";
        // A failed statement inside the creation transaction leaves it aborted.
        if (PQtransactionStatus(m_connection.get()) == PQTRANS_INERROR &&
            !exchange("ROLLBACK", {})) {
            m_connection.reset();
        }
        return CloudError{cancelled ? noAnswerDescription : refusedDescription};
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

bool readInteger(std::string_view text, std::int64_t& value)
{
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    return parsed.ec == std::errc() && parsed.ptr == text.data() + text.size();
}

// The record of a row of (record_name, fields, owner, version, modified_microseconds).
std::optional<CloudRecord> recordOfRow(const PGresult* result, int row,
                                       const std::string& recordType)
{
    CloudRecord record;
    record.recordType = recordType;
    record.recordName = PQgetvalue(result, row, 0);
    try {
        const json::Value fields = json::decode(PQgetvalue(result, row, 1));
        if (!fields.is_object()) {
            return std::nullopt;
        }
        for (const auto& [name, value] : fields.items()) {
            record.fields[name] = json::as<std::string>(value, name);
        }
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
    record.owner = PQgetvalue(result, row, 2);
    if (!readInteger(PQgetvalue(result, row, 3), record.version) ||
        !readInteger(PQgetvalue(result, row, 4), record.modifiedMicroseconds)) {
        return std::nullopt;
    }
    return record;
}

bool changedOneRow(const Result& result)
{
    return std::string_view(PQcmdTuples(result.get())) == "1";
}

CloudSaveResult saveRecord(Database& database, const CloudRecord& record)
{
    if (holdsZeroByte(record.recordType) || holdsZeroByte(record.recordName)) {
        return CloudError{zeroByteDescription};
    }
    const std::optional<std::string> fields = encodeFields(record.fields);
    if (!fields) {
        return CloudError{invalidTextDescription};
    }
    auto executed = database.executeInTransaction(saveStatement,
                                                  {record.recordType, record.recordName, *fields});
    if (auto* error = std::get_if<CloudError>(&executed)) {
        return std::move(*error);
    }
    // The key holds the session user, so the one row touched is always the caller's own.
    return changedOneRow(std::get<Result>(executed))
               ? CloudSaveResult(CloudSaveOutcome::saved)
               : CloudSaveResult(CloudError{refusedDescription});
}

CloudListResult selectRecords(Database& database, std::string_view statement,
                              const std::vector<std::string>& parameters)
{
    if (holdsZeroByte(parameters.front()) ||
        (parameters.size() > 1 && holdsZeroByte(parameters.back()))) {
        return std::vector<CloudRecord>();
    }
    auto executed = database.execute(statement, parameters);
    if (auto* error = std::get_if<CloudError>(&executed)) {
        return std::move(*error);
    }
    const PGresult* result = std::get<Result>(executed).get();
    std::vector<CloudRecord> records;
    for (int row = 0; row < PQntuples(result); ++row) {
        if (std::optional<CloudRecord> record = recordOfRow(result, row, parameters.front())) {
            records.push_back(std::move(*record));
        } else if (parameters.size() > 1) {
            return CloudError{unreadableDescription};
        }
    }
    return records;
}

CloudFetchResult fetchRecord(Database& database, const std::string& recordType,
                             const std::string& recordName)
{
    CloudListResult selected = selectRecords(database, fetchStatement, {recordType, recordName});
    if (auto* error = std::get_if<CloudError>(&selected)) {
        return std::move(*error);
    }
    auto& records = std::get<std::vector<CloudRecord>>(selected);
    if (records.empty()) {
        return std::optional<CloudRecord>();
    }
    return std::optional<CloudRecord>(std::move(records.front()));
}

CloudRemoveResult removeRecord(Database& database, const std::string& recordType,
                               const std::string& recordName)
{
    if (holdsZeroByte(recordType) || holdsZeroByte(recordName)) {
        return CloudRemoveOutcome::notFound;
    }
    auto executed = database.executeInTransaction(removeStatement, {recordType, recordName});
    if (auto* error = std::get_if<CloudError>(&executed)) {
        return std::move(*error);
    }
    return changedOneRow(std::get<Result>(executed)) ? CloudRemoveOutcome::removed
                                                     : CloudRemoveOutcome::notFound;
}

// A request runs with the database, or without one once the store has been let go.
using Request = std::function<void(Database*)>;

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
        enqueue(
            [record = std::move(record), completion = std::move(completion)](Database* database) {
                completion(database ? saveRecord(*database, record)
                                    : CloudSaveResult(CloudError{closedDescription}));
            });
    }

    void fetch(std::string recordType, std::string recordName, FetchCompletion completion) override
    {
        enqueue([recordType = std::move(recordType), recordName = std::move(recordName),
                 completion = std::move(completion)](Database* database) {
            completion(database ? fetchRecord(*database, recordType, recordName)
                                : CloudFetchResult(CloudError{closedDescription}));
        });
    }

    void list(std::string recordType, ListCompletion completion) override
    {
        enqueue([recordType = std::move(recordType),
                 completion = std::move(completion)](Database* database) {
            completion(database ? selectRecords(*database, listStatement, {recordType})
                                : CloudListResult(CloudError{closedDescription}));
        });
    }

    void remove(std::string recordType, std::string recordName,
                RemoveCompletion completion) override
    {
        enqueue([recordType = std::move(recordType), recordName = std::move(recordName),
                 completion = std::move(completion)](Database* database) {
            completion(database ? removeRecord(*database, recordType, recordName)
                                : CloudRemoveResult(CloudError{closedDescription}));
        });
    }

private:
    void enqueue(Request request)
    {
        // The request holds the database too, so that a completion that lets the store go
        // does not pull it from under the requests after it.
        m_worker.post(
            [database = m_database, request = std::move(request)] { request(database.get()); });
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
