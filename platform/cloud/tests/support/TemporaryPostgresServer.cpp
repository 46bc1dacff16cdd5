/*
 * Runs a throwaway PostgreSQL 15 server for tests, reached only through a Unix socket in a
 * temporary folder. shared() builds it once per process: it picks the postgres account when
 * running as root, makes the folder, then initialise() runs initdb and writes the password file
 * and settings, start() launches pg_ctl and polls until the server answers, and createRoles() sets
 * up the roles and loads the schema. When the tools or account are missing, shared() returns null
 * and unavailableReason() says why. The other members open fresh libpq connections to run
 * statements as a given role, read server.log, freeze or resume the server's processes, or keep
 * locks and connections open through small owning types. The destructor stops the server and
 * deletes the folder.
 */
#include "TemporaryPostgresServer.h"

#include <libpq-fe.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// shared() checks that initdb and pg_ctl exist here before doing anything else, and runTool() runs
// every tool from this folder.
const fs::path toolFolder = "/usr/lib/postgresql/15/bin";
// Passed to initdb as the superuser's name and used as the user in connectionString().
constexpr std::string_view administrator = TemporaryPostgresServer::superuser;
// How long waitUntilAnswering() keeps pinging before it throws with the server log's text.
constexpr auto startTimeout = std::chrono::seconds(60);
// The sleep between polls in waitUntilAnswering() and waitForBlockedStatement().
constexpr auto pollInterval = std::chrono::milliseconds(20);
// What the README's psql line with \gexec does, as one statement.
constexpr std::string_view revokeAdvisoryLocks =
    "DO $$ DECLARE f regprocedure; BEGIN"
    " FOR f IN SELECT oid FROM pg_proc WHERE proname ~ '^pg_(try_)?advisory_(xact_)?lock' LOOP"
    " EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', f); END LOOP; END $$";

// A function-local static, so it is built on first use; shared() writes it only on its two give-up
// paths.
std::string& reasonStorage()
{
    static std::string reason;
    return reason;
}

// Builds 24 characters, each one of 16 hex digits. Because 16 divides the range of random_device's
// unsigned result evenly, the modulo favours no digit. Each role gets this same password.
std::string randomPassword()
{
    std::random_device device;
    std::string password;
    constexpr std::string_view digits = "0123456789abcdef";
    for (int index = 0; index < 24; ++index) {
        password.push_back(digits[device() % digits.size()]);
    }
    return password;
}

// Reads the whole file into a string; a file that cannot be opened yields an empty string rather
// than an error.
std::string fileText(const fs::path& file)
{
    std::ifstream stream(file);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Lets Connection close itself with PQfinish, including in connect() when it throws after a failed
// connection attempt.
struct ConnectionCloser {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
using Connection = std::unique_ptr<PGconn, ConnectionCloser>;

Connection connect(const std::string& connectionString)
{
    Connection connection(PQconnectdb(connectionString.c_str()));
    if (PQstatus(connection.get()) != CONNECTION_OK) {
        throw std::runtime_error("cannot connect to the test server: " +
                                 std::string(PQerrorMessage(connection.get())));
    }
    // An empty notice processor drops server notices, such as those from DROP ... IF EXISTS, which
    // libpq would otherwise print to stderr.
    PQsetNoticeProcessor(
        connection.get(), [](void*, const char*) {}, nullptr);
    return connection;
}

// The first value of the statement's result; throws on any error.
std::string query(PGconn* connection, std::string_view statement,
                  const std::vector<std::string>& parameters = {})
{
    // These pointers stay valid because parameters outlives the PQexecParams call.
    std::vector<const char*> values;
    for (const std::string& parameter : parameters) {
        values.push_back(parameter.c_str());
    }
    const std::string text(statement);
    // The parameters go as text with no stated types, so the server infers them; the final 0 asks
    // for results in text format.
    PGresult* result = PQexecParams(connection, text.c_str(), static_cast<int>(values.size()),
                                    nullptr, values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(result);
    std::string value;
    // Only row 0, column 0 is read. A command or an empty result leaves value empty, and count(*)
    // arrives as text, so callers compare against "0".
    if (status == PGRES_TUPLES_OK && PQntuples(result) > 0) {
        value = PQgetvalue(result, 0, 0);
    }
    // Cleared before any throw so the result is never leaked; the error message is read from the
    // connection, which still holds it.
    PQclear(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        throw std::runtime_error("test server statement failed: " +
                                 std::string(PQerrorMessage(connection)));
    }
    return value;
}

// Runs one or more statements in one go, as psql -f runs a file; throws on any error.
void runStatements(PGconn* connection, const std::string& text)
{
    // PQexec takes several semicolon-separated statements in one call and returns the last result.
    // A failing statement stops the rest and its error status is the one returned.
    PGresult* result = PQexec(connection, text.c_str());
    const ExecStatusType status = PQresultStatus(result);
    PQclear(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        throw std::runtime_error("test server statements failed: " +
                                 std::string(PQerrorMessage(connection)));
    }
}

} // namespace

// Defined here so that libpq types stay out of the header; ::Connection names the file's
// unique_ptr alias, not this nested struct.
struct TemporaryPostgresServer::TableLock::Connection {
    ::Connection connection;
};

// Owns every connection a HeldConnections keeps open; all of them close when it is destroyed.
struct TemporaryPostgresServer::HeldConnections::Connections {
    std::vector<::Connection> connections;
};

// The lambda runs once under the language's thread-safe static initialisation. A null result is
// cached for the whole run. If the lambda throws, the static stays uninitialised, so the next call
// tries again from the start.
TemporaryPostgresServer* TemporaryPostgresServer::shared()
{
    static const std::unique_ptr<TemporaryPostgresServer> server = [] {
        std::unique_ptr<Account> account;
        // As root, runTool() switches to the postgres account before running tools; otherwise
        // account stays null and the tools run as the current user.
        if (::geteuid() == 0) {
            const passwd* postgres = ::getpwnam("postgres");
            if (postgres == nullptr) {
                reasonStorage() = "PostgreSQL refuses to run as root and there is no "
                                  "\"postgres\" account to run it as";
                return std::unique_ptr<TemporaryPostgresServer>();
            }
            account = std::make_unique<Account>(Account{postgres->pw_uid, postgres->pw_gid});
        }
        // Both give-up paths return null rather than throw, so tests can skip with
        // unavailableReason().
        if (!fs::exists(toolFolder / "initdb") || !fs::exists(toolFolder / "pg_ctl")) {
            reasonStorage() = "the PostgreSQL 15 server is not installed in " + toolFolder.string();
            return std::unique_ptr<TemporaryPostgresServer>();
        }
        // mkdtemp fills in the XXXXXX in place, so afterwards pattern holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "vollary-postgres-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a folder for the test server");
        }
        // From here, made owns the folder. If initialise() throws, it removes the folder itself.
        // If start() or createRoles() throws, made's destructor stops the server and removes the
        // folder.
        std::unique_ptr<TemporaryPostgresServer> made(
            new TemporaryPostgresServer(pattern, std::move(account)));
        made->initialise();
        made->start();
        made->createRoles();
        return made;
    }();
    return server.get();
}

const std::string& TemporaryPostgresServer::unavailableReason()
{
    return reasonStorage();
}

TemporaryPostgresServer* TemporaryPostgresServer::sharedWithoutRecords()
{
    TemporaryPostgresServer* server = shared();
    if (server != nullptr) {
        server->removeRecords();
    }
    return server;
}

// The password is made once per server, and every role is given it.
TemporaryPostgresServer::TemporaryPostgresServer(fs::path folder, std::unique_ptr<Account> account)
    : m_folder(std::move(folder))
    , m_account(std::move(account))
    , m_password(randomPassword())
{
}

TemporaryPostgresServer::~TemporaryPostgresServer()
{
    // stop() does nothing unless start() has set m_running.
    try {
        stop("fast");
    } catch (const std::exception&) {
        // The folder goes all the same; a server that cannot be stopped has already gone.
    }
    // The error_code overload keeps the destructor from throwing.
    std::error_code error;
    fs::remove_all(m_folder, error);
}

void TemporaryPostgresServer::initialise()
{
    try {
        // initdb's --pwfile reads the superuser's password from this file, which is removed as
        // soon as initdb finishes.
        const fs::path passwordFile = m_folder / "password";
        // The temporary stream is flushed and closed at the end of this statement, before the
        // permissions change and before initdb reads the file.
        std::ofstream(passwordFile) << m_password << '\n';
        fs::permissions(passwordFile, fs::perms::owner_read | fs::perms::owner_write);
        // Handing over the folder and file lets initdb, run as postgres, create the data folder
        // and read the password.
        if (m_account) {
            for (const fs::path& path : {m_folder, passwordFile}) {
                if (::chown(path.c_str(), m_account->userID, m_account->groupID) != 0) {
                    throw std::runtime_error("cannot hand the test folder to postgres");
                }
            }
        }
        runTool("initdb", {"--pgdata=" + (m_folder / "data").string(),
                           "--username=" + std::string(administrator),
                           "--pwfile=" + passwordFile.string(), "--auth=scram-sha-256",
                           "--encoding=UTF8", "--locale=C", "--no-sync", "--no-instructions"});
        fs::remove(passwordFile);
        // psql reads the password from a file of its own, as an administrator's would.
        const fs::path passwordsFile = m_folder / "pgpass";
        // Matches any host, port, database and user. runTool() points PGPASSFILE here, which is
        // how psql finds the password.
        std::ofstream(passwordsFile) << "*:*:*:*:" << m_password << '\n';
        fs::permissions(passwordsFile, fs::perms::owner_read | fs::perms::owner_write);
        if (m_account &&
            ::chown(passwordsFile.c_str(), m_account->userID, m_account->groupID) != 0) {
            throw std::runtime_error("cannot hand the password file to postgres");
        }
        // Appended after initdb's defaults, and later settings in postgresql.conf take precedence.
        // An empty listen_addresses turns off TCP, so clients reach the server only through the
        // socket in the folder.
        std::ofstream(m_folder / "data" / "postgresql.conf", std::ios::app)
            << "listen_addresses = ''\n"
            << "unix_socket_directories = '" << m_folder.string()
            << "'\n"
            // Commits are flushed before they return, so an immediate stop keeps them; without
            // fsync they stay in the system's cache, which outlives the server.
            << "fsync = off\nfull_page_writes = off\n"
            << "shared_buffers = 8MB\nmax_connections = 40\n"
            // Each line of the log names its role, so statementsOf() counts one role's.
            << "log_line_prefix = '%u|'\n";
    } catch (...) {
        // Any failure removes the half-built folder and rethrows the same exception.
        std::error_code error;
        fs::remove_all(m_folder, error);
        throw;
    }
}

std::string TemporaryPostgresServer::connectionString() const
{
    return connectionStringAs(administrator);
}

// A host that is an absolute path names a socket folder, and the port picks the socket file inside
// it. The password is left unquoted because randomPassword() yields only hex digits.
std::string TemporaryPostgresServer::connectionStringAs(std::string_view user) const
{
    return "host='" + m_folder.string() + "' port=5432 dbname=postgres user=" + std::string(user) +
           " password=" + m_password;
}

// As the README's set-up: the administrative role may make roles and tables in the schema
// public, nothing more; every login role has a connection limit, and its password is set as
// the verifier a client hashed, never as text in a statement.
void TemporaryPostgresServer::createRoles() const
{
    // CREATEROLE is what lets this role create the player roles in addUser().
    const std::string administrator(tableAdministrator);
    execute("CREATE ROLE " + administrator + " LOGIN CREATEROLE CONNECTION LIMIT " +
            std::to_string(administratorConnectionLimit));
    setPassword(administrator);
    execute("GRANT CREATE ON SCHEMA public TO " + administrator);
    // These revocations, together with the temp_file_limit below, remove what every role would
    // otherwise get through PUBLIC.
    execute("REVOKE EXECUTE ON FUNCTION lo_creat(integer), lo_create(oid),"
            " lo_from_bytea(oid, bytea) FROM PUBLIC");
    execute("REVOKE TEMPORARY ON DATABASE postgres FROM PUBLIC");
    execute(revokeAdvisoryLocks);
    execute("ALTER DATABASE postgres SET temp_file_limit = '256MB'");
    // Loads the schema before the players are added; the players are put into tallowick_players,
    // which must already exist by then.
    removeRecords();
    addUser(playerA);
    addUser(playerB);
}

// Running this twice with the same name is harmless: it checks pg_roles first, so a second call
// only returns the connection string, and the password is set only when the role is created.
std::string TemporaryPostgresServer::addUser(std::string_view user) const
{
    const std::string name(user);
    const Connection connection = connect(connectionString());
    if (query(connection.get(), "SELECT count(*) FROM pg_roles WHERE rolname = $1", {name}) ==
        "0") {
        // Made by the administrative role, as the README has it.
        const Connection administrator = connect(connectionStringAs(tableAdministrator));
        // All four statements go in one PQexec as the administrative role. The ALTER ROLE ... SET
        // values apply to each later session of the new role.
        runStatements(administrator.get(),
                      "CREATE ROLE " + name + " LOGIN CONNECTION LIMIT " +
                          std::to_string(playerConnectionLimit) + " IN ROLE tallowick_players;" +
                          " ALTER ROLE " + name + " SET statement_timeout = '5s';" +
                          " ALTER ROLE " + name + " SET lock_timeout = '2s';" + " ALTER ROLE " +
                          name + " SET idle_in_transaction_session_timeout = '10s'");
        setPassword(name);
    }
    return connectionStringAs(user);
}

// What psql's \password does: the client hashes the password into a SCRAM verifier, and only
// that reaches the server.
void TemporaryPostgresServer::setPassword(const std::string& user) const
{
    // The hashing happens in libpq on the client side. The verifier and the quoted literal are
    // libpq allocations, so each is freed with PQfreemem, which is why the statement is copied
    // into a std::string first.
    const Connection connection = connect(connectionString());
    char* verifier =
        PQencryptPasswordConn(connection.get(), m_password.c_str(), user.c_str(), "scram-sha-256");
    if (verifier == nullptr) {
        throw std::runtime_error("cannot hash a password for the test server");
    }
    // PQescapeLiteral adds the surrounding quotes itself.
    char* literal = PQescapeLiteral(connection.get(), verifier, std::strlen(verifier));
    PQfreemem(verifier);
    if (literal == nullptr) {
        throw std::runtime_error("cannot quote a password verifier");
    }
    const std::string statement = "ALTER ROLE " + user + " PASSWORD " + literal;
    PQfreemem(literal);
    runStatements(connection.get(), statement);
}

// Answer holds the SQLSTATE, which is empty on success, and PQcmdTuples' row count as text, such
// as "1" after one updated row or "" for a statement without a count. A failed connection throws
// from connect() instead.
TemporaryPostgresServer::Answer TemporaryPostgresServer::executeAs(std::string_view user,
                                                                   std::string_view statement) const
{
    const Connection connection = connect(connectionStringAs(user));
    const std::string text(statement);
    PGresult* result = PQexec(connection.get(), text.c_str());
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    Answer answer{state != nullptr ? state : "", PQcmdTuples(result)};
    PQclear(result);
    return answer;
}

void TemporaryPostgresServer::logStatementsOf(std::string_view user) const
{
    // ALTER ROLE ... SET reaches only sessions opened afterwards, so this must run before the
    // connections whose statements are to be counted.
    execute("ALTER ROLE " + std::string(user) + " SET log_statement = 'all'");
}

// A statement of the extended protocol is logged "execute <unnamed>: ...", one of the simple
// protocol "statement: ...", each once.
int TemporaryPostgresServer::statementsOf(std::string_view user) const
{
    // Rereads the whole log on each call, so the count covers every matching line since the server
    // started.
    std::istringstream log(fileText(m_folder / "server.log"));
    // The "|" stops a role such as "ab" from also counting lines of "abc". For example, "r|LOG:
    // statement: SELECT 1" counts for role r, while "r|LOG:  duration: ..." does not.
    const std::string prefix = std::string(user) + "|";
    int statements = 0;
    for (std::string line; std::getline(log, line);) {
        if (line.starts_with(prefix) && (line.find("LOG:  execute ") != std::string::npos ||
                                         line.find("LOG:  statement: ") != std::string::npos)) {
            ++statements;
        }
    }
    return statements;
}

bool TemporaryPostgresServer::logHolds(std::string_view text) const
{
    return fileText(m_folder / "server.log").find(text) != std::string::npos;
}

void TemporaryPostgresServer::suspend()
{
    // SIGSTOP cannot be caught, so the postmaster and its children freeze, and clients wait until
    // resume() sends SIGCONT.
    signalServer(SIGSTOP);
}

void TemporaryPostgresServer::resume()
{
    signalServer(SIGCONT);
}

// The server's first process and every process it started: each connection's process makes
// a process group of its own, so they are found by their parent.
void TemporaryPostgresServer::signalServer(int signal) const
{
    // The first line of postmaster.pid is the postmaster's process ID; a value of 0 or 1, or an
    // unreadable file, is refused.
    std::ifstream pidFile(m_folder / "data" / "postmaster.pid");
    pid_t server = 0;
    if (!(pidFile >> server) || server <= 1) {
        throw std::runtime_error("cannot find the test server");
    }
    std::vector<pid_t> processes = {server};
    // Scans Linux's /proc and collects only the postmaster's direct children.
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // "pid (command) state parent ...": the command may hold spaces, so read after ')'.
        const std::string stat = fileText(entry.path() / "stat");
        const std::size_t close = stat.rfind(')');
        // rfind finds the last ')', which is right even when the command name itself contains ')'.
        std::istringstream rest(close == std::string::npos ? "" : stat.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        // After ')' come the state field and then the parent's process ID.
        if (rest >> state >> parent && parent == server) {
            processes.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    for (const pid_t process : processes) {
        // ESRCH is ignored because a process may exit between the scan and the signal.
        if (::kill(process, signal) != 0 && errno != ESRCH) {
            throw std::runtime_error("cannot signal the test server");
        }
    }
}

void TemporaryPostgresServer::start()
{
    // With --no-wait, pg_ctl returns at once, and waitUntilAnswering() does the waiting.
    runTool("pg_ctl", {"start", "--no-wait", "--pgdata=" + (m_folder / "data").string(),
                       "--log=" + (m_folder / "server.log").string()});
    // Set before waiting, so that if the wait throws, the destructor still stops the server.
    m_running = true;
    waitUntilAnswering();
}

void TemporaryPostgresServer::stopImmediately()
{
    stop("immediate");
}

void TemporaryPostgresServer::stop(std::string_view mode)
{
    if (!m_running) {
        return;
    }
    // Cleared before pg_ctl runs, so a stop that fails is not tried again by the destructor.
    m_running = false;
    runTool("pg_ctl", {"stop", "--wait", "--mode=" + std::string(mode),
                       "--pgdata=" + (m_folder / "data").string()});
}

void TemporaryPostgresServer::waitUntilAnswering() const
{
    const std::string connection = connectionString();
    const auto deadline = std::chrono::steady_clock::now() + startTimeout;
    // PQping needs no password; it returns PQPING_OK once the server accepts connections.
    while (PQping(connection.c_str()) != PQPING_OK) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("the test server did not start: " +
                                     fileText(m_folder / "server.log"));
        }
        std::this_thread::sleep_for(pollInterval);
    }
}

// Runs a server tool to its end, as the postgres account under root, with its output in the
// folder's tools.log.
void TemporaryPostgresServer::runTool(std::string_view tool,
                                      const std::vector<std::string>& arguments,
                                      const fs::path& input) const
{
    const std::string program = (toolFolder / tool).string();
    const std::string log = (m_folder / "tools.log").string();
    const std::string inputFile = input.string();
    // The tool sees only this fixed environment. PGPASSFILE is how psql finds the password, and
    // HOME points into the folder.
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "LC_ALL=C",
                                            "HOME=" + m_folder.string(),
                                            "PGPASSFILE=" + (m_folder / "pgpass").string()};
    // execve takes non-const pointers but does not write through them. The strings live until
    // waitpid returns, because the child either execs or exits.
    std::vector<char*> argumentPointers = {const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) {
        argumentPointers.push_back(const_cast<char*>(argument.c_str()));
    }
    argumentPointers.push_back(nullptr);
    std::vector<char*> environmentPointers;
    for (std::string& entry : environment) {
        environmentPointers.push_back(entry.data());
    }
    environmentPointers.push_back(nullptr);

    // Between fork and exec only async-signal-safe calls: other threads may hold locks.
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("cannot start " + program);
    }
    if (child == 0) {
        // O_CLOEXEC closes these descriptors at exec, while the dup2 copies on 0, 1 and 2 stay
        // open, because dup2 clears that flag on the copy.
        const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        // Opened before the account changes, so that the server's account need not read the
        // tree.
        const int input = ::open(inputFile.c_str(), O_RDONLY | O_CLOEXEC);
        // Exit code 126 means setup failed and 127 means exec failed; both are non-zero, so the
        // parent throws with tools.log's text.
        if (output < 0 || input < 0 || ::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 ||
            ::dup2(output, 2) < 0) {
            ::_exit(126);
        }
        // The order matters: setgroups and setgid need privileges that setuid gives up.
        if (m_account && (::setgroups(0, nullptr) != 0 || ::setgid(m_account->groupID) != 0 ||
                          ::setuid(m_account->userID) != 0)) {
            ::_exit(126);
        }
        ::execve(program.c_str(), argumentPointers.data(), environmentPointers.data());
        ::_exit(127);
    }
    int status = 0;
    // Retries when a signal interrupts the wait.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("lost " + program);
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // tools.log collects the output of every tool run so far, so the message can include
        // earlier runs too.
        throw std::runtime_error(program + " failed: " + fileText(log));
    }
}

void TemporaryPostgresServer::execute(std::string_view statement) const
{
    // Each call opens a new superuser connection and closes it on return.
    const Connection connection = connect(connectionString());
    runStatements(connection.get(), std::string(statement));
}

void TemporaryPostgresServer::removeRecords() const
{
    // Dropping and then rerunning the schema file gives empty tables and fresh functions;
    // sharedWithoutRecords() does this before handing out the server.
    execute("DROP TABLE IF EXISTS tallowick_cloud_records, tallowick_cloud_quotas,"
            " tallowick_cloud_savers;"
            " DROP FUNCTION IF EXISTS tallowick_save_record, tallowick_remove_record");
    runSchemaFile(VOLLARY_RECORDS_SCHEMA_FILE);
}

// With the real psql, as the README tells an administrator to, as the administrative role.
void TemporaryPostgresServer::runSchemaFile(const fs::path& file) const
{
    // "--file -" reads the script from standard input, which runTool() connects to the file.
    // ON_ERROR_STOP makes psql exit non-zero on the first error, so runTool() throws.
    runTool("psql",
            {"--no-psqlrc", "--quiet", "--set", "ON_ERROR_STOP=1", "--file", "-",
             "host='" + m_folder.string() +
                 "' port=5432 dbname=postgres user=" + std::string(tableAdministrator)},
            file);
}

std::unique_ptr<TemporaryPostgresServer::TableLock>
TemporaryPostgresServer::lockTable(std::string_view table, std::string_view mode,
                                   std::string_view user) const
{
    auto connection = std::make_unique<TableLock::Connection>();
    connection->connection = connect(connectionStringAs(user));
    // The lock lasts as long as this open transaction, which ends when the TableLock closes its
    // connection without committing.
    query(connection->connection.get(), "BEGIN");
    query(connection->connection.get(),
          "LOCK TABLE " + std::string(table) + " IN " + std::string(mode) + " MODE");
    // The superuser's connection string is kept so that waitForBlockedStatement() can open its
    // observer connection.
    return std::make_unique<TableLock>(connectionString(), std::move(connection));
}

TemporaryPostgresServer::TableLock::TableLock(std::string connectionString,
                                              std::unique_ptr<Connection> connection)
    : m_connectionString(std::move(connectionString))
    , m_connection(std::move(connection))
{
}

// Defaulted here, where Connection is a complete type that unique_ptr can delete.
TemporaryPostgresServer::TableLock::~TableLock() = default;

bool TemporaryPostgresServer::TableLock::waitForBlockedStatement(
    std::string_view statementStart, std::chrono::steady_clock::duration timeout) const
{
    // Another connection: the statistics a transaction reads stay as they were at its start.
    const ::Connection observer = connect(m_connectionString);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // statementStart becomes a LIKE prefix; for example, "UPDATE t" matches "UPDATE t SET ...".
    // Any % or _ inside it also acts as a wildcard.
    const std::vector<std::string> pattern = {std::string(statementStart) + "%"};
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string waiting = query(observer.get(),
                                          "SELECT count(*) FROM pg_stat_activity"
                                          " WHERE wait_event_type = 'Lock' AND query LIKE $1",
                                          pattern);
        // Returns as soon as one session is waiting on a lock with a matching query, and returns
        // false once the timeout passes.
        if (waiting != "0") {
            return true;
        }
        std::this_thread::sleep_for(pollInterval);
    }
    return false;
}

std::unique_ptr<TemporaryPostgresServer::HeldConnections>
TemporaryPostgresServer::holdConnections(std::string_view user, int count,
                                         std::string_view statement) const
{
    // Connections are opened one by one. If one fails, connect() throws and the connections
    // already open close as held is destroyed.
    auto held = std::make_unique<HeldConnections::Connections>();
    for (int index = 0; index < count; ++index) {
        held->connections.push_back(connect(connectionStringAs(user)));
        // An empty statement skips the query, leaving the connections idle.
        if (!statement.empty()) {
            query(held->connections.back().get(), statement);
        }
    }
    return std::make_unique<HeldConnections>(std::move(held));
}

TemporaryPostgresServer::HeldConnections::HeldConnections(std::unique_ptr<Connections> connections)
    : m_connections(std::move(connections))
{
}

TemporaryPostgresServer::HeldConnections::~HeldConnections() = default;

std::string TemporaryPostgresServer::HeldConnections::stateOf(std::size_t index,
                                                              std::string_view statement) const
{
    const std::string text(statement);
    // at() throws out_of_range for an index past the held connections. The answer is the SQLSTATE,
    // which is empty on success.
    PGresult* result = PQexec(m_connections->connections.at(index).get(), text.c_str());
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    std::string answer = state != nullptr ? state : "";
    PQclear(result);
    return answer;
}
