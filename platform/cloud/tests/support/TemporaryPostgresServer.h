#pragma once

// A throw-away PostgreSQL server for the tests of one program: a cluster made with initdb in a
// fresh temporary folder, listening on a Unix socket in that folder only (no TCP port), with a
// random password. It starts on first use and is stopped and removed when the program ends.
// The server refuses to run as root, so under root it runs as the "postgres" account that
// Debian's package makes; without that account the tests that need it are skipped.
//
// Set up as the schema file of the record store says: an administrative role (no superuser)
// owns the records table and made it with that file, and the players "usera" and "userb" log
// in with roles of their own that hold nothing but membership of the players' group role.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TemporaryPostgresServer {
public:
    // The program's server; nullptr when it cannot run on this machine, with the reason in
    // unavailableReason(). Throws when it should run but does not come up.
    static TemporaryPostgresServer* shared();
    static const std::string& unavailableReason();
    // The shared server after removeRecords(), for a test that starts from nothing.
    static TemporaryPostgresServer* sharedWithoutRecords();

    // The cluster's superuser, whose connectionString() is.
    static constexpr std::string_view superuser = "cloudadmin";
    static constexpr std::string_view playerA = "usera";
    static constexpr std::string_view playerB = "userb";
    // The role that owns the records table.
    static constexpr std::string_view tableAdministrator = "tallowick_admin";
    // The connection limits the README's set-up gives the roles.
    static constexpr int administratorConnectionLimit = 4;
    static constexpr int playerConnectionLimit = 4;

    TemporaryPostgresServer(const TemporaryPostgresServer&) = delete;
    TemporaryPostgresServer& operator=(const TemporaryPostgresServer&) = delete;
    ~TemporaryPostgresServer();

    // A libpq connection string of the cluster's superuser, holding the password.
    std::string connectionString() const;
    // The connection string of a login role, with the password every role of the server has.
    std::string connectionStringAs(std::string_view user) const;
    // Makes a player's login role `user` (again a no-op) as the README's set-up does, a member
    // of the players' group role and nothing else, and gives its connection string.
    std::string addUser(std::string_view user) const;
    const std::string& password() const { return m_password; }

    // Stops the server at once, as a crash would: open connections break mid-request.
    void stopImmediately();
    // Starts it again on the same data and waits until it answers; throws when it does not.
    void start();
    // Stops every process of the server where it stands (SIGSTOP) and lets them go on
    // (SIGCONT): connections stay open and nothing answers in between.
    void suspend();
    void resume();

    // Runs statements as the superuser; throws on any error.
    void execute(std::string_view statement) const;
    // Drops the records table, the quotas and the functions and makes them again with the
    // schema file, as the administrative role.
    void removeRecords() const;
    // Runs a schema file with psql as the administrative role; throws when psql fails.
    void runSchemaFile(const std::filesystem::path& file) const;

    // What the server answered a statement of `user`: the SQLSTATE of its error (empty when it
    // went through) and the count of rows it touched.
    struct Answer {
        std::string state;
        std::string rowsTouched;
    };
    Answer executeAs(std::string_view user, std::string_view statement) const;

    // Has the server log every statement of `user` from now on; statementsOf() counts them.
    void logStatementsOf(std::string_view user) const;
    int statementsOf(std::string_view user) const;
    // Whether the server's log holds the text anywhere.
    bool logHolds(std::string_view text) const;

    // Holds a lock on a table until it is let go, in an open transaction of `user` (the
    // superuser unless named); statements whose locks conflict with it wait.
    class TableLock {
    public:
        struct Connection;
        TableLock(std::string connectionString, std::unique_ptr<Connection> connection);
        TableLock(const TableLock&) = delete;
        TableLock& operator=(const TableLock&) = delete;
        ~TableLock();

        // Whether a statement starting with `statementStart` comes to wait for a lock within
        // `timeout`, looking again every few milliseconds.
        bool waitForBlockedStatement(std::string_view statementStart,
                                     std::chrono::steady_clock::duration timeout) const;

    private:
        std::string m_connectionString;
        std::unique_ptr<Connection> m_connection;
    };
    std::unique_ptr<TableLock> lockTable(std::string_view table,
                                         std::string_view mode = "ACCESS EXCLUSIVE",
                                         std::string_view user = superuser) const;

    // Opens `count` connections as `user`, runs `statement` on each when one is given, and
    // keeps them open until the holder goes; throws when one cannot be opened or the statement
    // fails.
    class HeldConnections {
    public:
        struct Connections;
        explicit HeldConnections(std::unique_ptr<Connections> connections);
        HeldConnections(const HeldConnections&) = delete;
        HeldConnections& operator=(const HeldConnections&) = delete;
        ~HeldConnections();

        // Runs a statement on the connection of that index, in whatever transaction it has
        // open: the SQLSTATE of its error, empty when it went through.
        std::string stateOf(std::size_t index, std::string_view statement) const;

    private:
        std::unique_ptr<Connections> m_connections;
    };
    std::unique_ptr<HeldConnections> holdConnections(std::string_view user, int count,
                                                     std::string_view statement = {}) const;

private:
    struct Account {
        unsigned userID = 0;
        unsigned groupID = 0;
    };

    TemporaryPostgresServer(std::filesystem::path folder, std::unique_ptr<Account> account);
    void initialise();
    // Runs a server tool to its end with `input` as its standard input.
    void runTool(std::string_view tool, const std::vector<std::string>& arguments,
                 const std::filesystem::path& input = "/dev/null") const;
    void setPassword(const std::string& user) const;
    void waitUntilAnswering() const;
    void stop(std::string_view mode);
    void createRoles() const;
    void signalServer(int signal) const;

    std::filesystem::path m_folder;
    std::unique_ptr<Account> m_account;
    std::string m_password;
    bool m_running = false;
};
