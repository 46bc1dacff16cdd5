#include "platform/cloud/CloudRecordStore.h"

#include "AwaitAnswer.h"
#include "TemporaryPostgresServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace {

using platform::CloudError;
using platform::CloudRecord;
using platform::CloudRecordStore;

constexpr auto answerTimeout = std::chrono::seconds(60);

platform::CloudSaveResult saved(CloudRecordStore& store, CloudRecord record)
{
    return awaitAnswer<platform::CloudSaveResult>(
        [&](auto completion) { store.save(std::move(record), std::move(completion)); });
}

std::optional<CloudRecord> fetched(CloudRecordStore& store, const std::string& type,
                                   const std::string& name)
{
    auto result = awaitAnswer<platform::CloudFetchResult>(
        [&](auto completion) { store.fetch(type, name, std::move(completion)); });
    return std::get<std::optional<CloudRecord>>(result);
}

platform::CloudRecordPage page(CloudRecordStore& store, const std::string& type,
                               std::optional<platform::CloudListPosition> after)
{
    auto result = awaitAnswer<platform::CloudListResult>(
        [&](auto completion) { store.list(type, std::move(after), std::move(completion)); });
    return std::get<platform::CloudRecordPage>(result);
}

// Every page of the list, one after the other.
std::vector<CloudRecord> listed(CloudRecordStore& store, const std::string& type)
{
    std::vector<CloudRecord> records;
    std::optional<platform::CloudListPosition> after;
    do {
        platform::CloudRecordPage next = page(store, type, after);
        records.insert(records.end(), next.records.begin(), next.records.end());
        after = std::move(next.next);
    } while (after);
    return records;
}

platform::CloudRemoveResult removed(CloudRecordStore& store, const std::string& type,
                                    const std::string& name)
{
    return awaitAnswer<platform::CloudRemoveResult>(
        [&](auto completion) { store.remove(type, name, std::move(completion)); });
}

// What the client chose of a record, without what the database says of it.
CloudRecord content(CloudRecord stored)
{
    stored.owner.clear();
    stored.version = 0;
    stored.modifiedMicroseconds = 0;
    return stored;
}

std::optional<CloudRecord> content(std::optional<CloudRecord> stored)
{
    return stored ? std::optional(content(std::move(*stored))) : std::nullopt;
}

std::vector<CloudRecord> content(std::vector<CloudRecord> stored)
{
    for (CloudRecord& each : stored) {
        each = content(std::move(each));
    }
    return stored;
}

// A privilege granted for as long as it lives, as on a server set up otherwise than the README
// says.
class Granted {
public:
    Granted(const TemporaryPostgresServer& server, std::string privilege, std::string grantee)
        : m_server(server)
        , m_privilege(std::move(privilege))
        , m_grantee(std::move(grantee))
    {
        m_server.execute("GRANT " + m_privilege + " TO " + m_grantee);
    }
    Granted(const Granted&) = delete;
    Granted& operator=(const Granted&) = delete;
    ~Granted()
    {
        try {
            m_server.execute("REVOKE " + m_privilege + " FROM " + m_grantee);
        } catch (const std::exception&) {
            // A server that went away takes the grant with it.
        }
    }

private:
    const TemporaryPostgresServer& m_server;
    std::string m_privilege;
    std::string m_grantee;
};

// The stamp stands for a client's clock, which the database ignores.
CloudRecord record(std::string name, std::string title, std::int64_t stamp)
{
    return {.recordType = "TeskUGCStageBlueprint",
            .recordName = std::move(name),
            .fields = {{"title", std::move(title)}, {"author", "VAREK-M6"}},
            .owner = {},
            .version = 0,
            .modifiedMicroseconds = stamp};
}

class PostgresRecordStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_server = TemporaryPostgresServer::sharedWithoutRecords();
        if (m_server == nullptr) {
            GTEST_SKIP() << TemporaryPostgresServer::unavailableReason();
        }
        m_store = platform::makePostgresRecordStore(
            m_server->connectionStringAs(TemporaryPostgresServer::playerA));
    }

    std::shared_ptr<CloudRecordStore> storeOfPlayerB() const
    {
        return platform::makePostgresRecordStore(
            m_server->connectionStringAs(TemporaryPostgresServer::playerB));
    }

    // Player A's two stores, each with its own connection, save `savesPerStore` records each
    // at once, interleaved; gives every answer once all have come.
    std::vector<platform::CloudSaveResult>
    savedAtOnce(int savesPerStore, const std::function<CloudRecord(int store, int save)>& recordOf)
    {
        const std::shared_ptr<CloudRecordStore> stores[] = {
            m_store, platform::makePostgresRecordStore(
                         m_server->connectionStringAs(TemporaryPostgresServer::playerA))};
        struct Answers {
            std::mutex mutex;
            std::vector<platform::CloudSaveResult> results;
            std::promise<void> allAnswered;
        };
        auto answers = std::make_shared<Answers>();
        const std::size_t expected = 2 * static_cast<std::size_t>(savesPerStore);
        for (int save = 0; save < savesPerStore; ++save) {
            for (int store = 0; store < 2; ++store) {
                stores[store]->save(recordOf(store, save),
                                    [answers, expected](platform::CloudSaveResult result) {
                                        const std::lock_guard lock(answers->mutex);
                                        answers->results.push_back(std::move(result));
                                        if (answers->results.size() == expected) {
                                            answers->allAnswered.set_value();
                                        }
                                    });
            }
        }
        if (answers->allAnswered.get_future().wait_for(answerTimeout) !=
            std::future_status::ready) {
            throw std::runtime_error("the cloud database did not answer every save");
        }
        const std::lock_guard lock(answers->mutex);
        return answers->results;
    }

    TemporaryPostgresServer* m_server = nullptr;
    std::shared_ptr<CloudRecordStore> m_store;
};

TEST_F(PostgresRecordStoreTest, SavesListsFetchesAndRemoves)
{
    EXPECT_TRUE(m_store->isSignedIn());
    const CloudRecord second = content(record("second", "ConEd Blackout Convoy Gauntlet", 10));
    const CloudRecord first = content(record("first", "6th Ave Mercy Hospital Siege", 20));
    CloudRecord otherType = content(record("first", "elsewhere", 30));
    otherType.recordType = "OtherType";
    for (const CloudRecord& each : {second, first, otherType}) {
        EXPECT_EQ(saved(*m_store, each),
                  platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
    }

    EXPECT_EQ(content(listed(*m_store, "TeskUGCStageBlueprint")), (std::vector{first, second}));
    EXPECT_EQ(content(fetched(*m_store, "TeskUGCStageBlueprint", "first")), first);
    EXPECT_EQ(content(fetched(*m_store, "OtherType", "first")), otherType);
    EXPECT_EQ(fetched(*m_store, "TeskUGCStageBlueprint", "missing"), std::nullopt);

    using platform::CloudRemoveOutcome;
    EXPECT_EQ(removed(*m_store, "TeskUGCStageBlueprint", "first"),
              platform::CloudRemoveResult(CloudRemoveOutcome::removed));
    EXPECT_EQ(removed(*m_store, "TeskUGCStageBlueprint", "first"),
              platform::CloudRemoveResult(CloudRemoveOutcome::notFound));
    EXPECT_EQ(content(listed(*m_store, "TeskUGCStageBlueprint")), std::vector{second});
    EXPECT_EQ(content(fetched(*m_store, "OtherType", "first")), otherType);
}

TEST_F(PostgresRecordStoreTest, EverySaveReplacesTheOwnersRecordWhateverTheClientsClock)
{
    // What a client's clock says travels in the stamp field, which the database ignores: its own
    // clock and its version count decide which copy is newer.
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    constexpr std::int64_t aYear = 366LL * 24 * 3600 * 1'000'000;
    const std::int64_t stamps[] = {now + aYear, 0, now - aYear, now};
    std::int64_t previousStamp = 0;
    for (std::size_t index = 0; index < std::size(stamps); ++index) {
        const std::string title = "save " + std::to_string(index);
        EXPECT_EQ(saved(*m_store, record("map", title, stamps[index])),
                  platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
        const CloudRecord stored = fetched(*m_store, "TeskUGCStageBlueprint", "map").value();
        EXPECT_EQ(stored.fields.at("title"), title);
        EXPECT_EQ(stored.version, static_cast<std::int64_t>(index) + 1);
        EXPECT_EQ(stored.owner, TemporaryPostgresServer::playerA);
        EXPECT_GE(stored.modifiedMicroseconds, previousStamp);
        EXPECT_LT(stored.modifiedMicroseconds, now + 60'000'000) << "the server's clock";
        previousStamp = stored.modifiedMicroseconds;
    }
}

TEST_F(PostgresRecordStoreTest, ASecondUserCannotReplaceOrRemoveTheFirstUsersRecord)
{
    ASSERT_EQ(saved(*m_store, record("siege", "Original", 1)),
              platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
    const auto intruder = storeOfPlayerB();
    constexpr std::int64_t farFuture = 4'102'444'800'000'000; // 2100
    // The intruder's save under the same name becomes a record of the intruder's own.
    EXPECT_EQ(saved(*intruder, record("siege", "Defaced", farFuture)),
              platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
    EXPECT_EQ(fetched(*m_store, "TeskUGCStageBlueprint", "siege").value().fields.at("title"),
              "Original");
    EXPECT_EQ(fetched(*intruder, "TeskUGCStageBlueprint", "siege").value().owner,
              TemporaryPostgresServer::playerB);
    const std::vector<CloudRecord> both = listed(*m_store, "TeskUGCStageBlueprint");
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].owner, TemporaryPostgresServer::playerA);
    EXPECT_EQ(both[0].fields.at("title"), "Original");
    EXPECT_EQ(both[1].owner, TemporaryPostgresServer::playerB);

    // Removing reaches only the intruder's own record, then nothing.
    EXPECT_EQ(removed(*intruder, "TeskUGCStageBlueprint", "siege"),
              platform::CloudRemoveResult(platform::CloudRemoveOutcome::removed));
    EXPECT_EQ(removed(*intruder, "TeskUGCStageBlueprint", "siege"),
              platform::CloudRemoveResult(platform::CloudRemoveOutcome::notFound));
    EXPECT_EQ(fetched(*m_store, "TeskUGCStageBlueprint", "siege").value().fields.at("title"),
              "Original");
    // The owner's republish still goes through.
    EXPECT_EQ(saved(*m_store, record("siege", "Republished", 2)),
              platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
    EXPECT_EQ(fetched(*m_store, "TeskUGCStageBlueprint", "siege").value().version, 2);
}

TEST_F(PostgresRecordStoreTest, TwoStoresRacingOnOneRecordEachCountAVersion)
{
    // Two clients of one owner, each with its own connection: every save lands, and the last
    // one the server took is the one that stays.
    constexpr int savesPerStore = 60;
    const std::vector<platform::CloudSaveResult> results =
        savedAtOnce(savesPerStore, [](int store, int save) {
            return record("contested", "store " + std::to_string(store), save);
        });
    EXPECT_EQ(std::count_if(
                  results.begin(), results.end(),
                  [](const auto& result) { return std::holds_alternative<CloudError>(result); }),
              0);
    const std::optional<CloudRecord> stored =
        fetched(*m_store, "TeskUGCStageBlueprint", "contested");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->version, 2 * savesPerStore);
}

TEST_F(PostgresRecordStoreTest, TextTravelsAsValuesAndRoundTrips)
{
    const std::string texts[] = {
        "O'Brien's \"Siege\"",
        "back\\slash \\' \\\\",
        "'); DROP TABLE tallowick_cloud_records; --",
        "$1 $2 %s ? :name",
        "\xF0\x9F\xA7\x9F\xE2\x80\x8D\xE2\x99\x82\xEF\xB8\x8F Zombie Killbox \xF0\x9F\x94\xA5",
        "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6\xE0\xA5\x80 "
        "\xE0\xA4\xA8\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB6\xE0\xA4\xBE",
        "tab\tnew\nline\r\x01",
    };
    std::vector<CloudRecord> expected;
    for (const std::string& text : texts) {
        CloudRecord each = content(record(text, text, 1));
        each.fields[text] = std::string("zero\0byte ", 10) + text;
        ASSERT_EQ(saved(*m_store, each),
                  platform::CloudSaveResult(platform::CloudSaveOutcome::saved))
            << text;
        EXPECT_EQ(content(fetched(*m_store, "TeskUGCStageBlueprint", text)), each) << text;
        expected.push_back(each);
    }
    std::sort(expected.begin(), expected.end(), [](const auto& left, const auto& right) {
        return left.recordName < right.recordName;
    });
    EXPECT_EQ(content(listed(*m_store, "TeskUGCStageBlueprint")), expected);
}

// Rows someone else wrote into the table: a list leaves out each one that is no record, and
// fetching it names it unreadable, however it is made.
TEST_F(PostgresRecordStoreTest, StoredRowsThatAreNoRecordsAreLeftOutOrRefused)
{
    const CloudRecord good = record("good", "Harlem River Drive", 1);
    ASSERT_EQ(saved(*m_store, good), platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
    const std::string owner = fetched(*m_store, good.recordType, good.recordName)->owner;
    const auto store = [&](const std::string& name, const std::string& fields,
                           std::string_view version, std::string_view stamp) {
        m_server->execute("INSERT INTO tallowick_cloud_records (record_type, owner, record_name,"
                          " fields, version, modified_microseconds)"
                          " VALUES ('TeskUGCStageBlueprint', "
                          "$owner$" +
                          owner + "$owner$, $name$" + name + "$name$, $fields$" + fields +
                          "$fields$, " + std::string(version) + ", " + std::string(stamp) + ")");
    };
    // Whole integers at the ends of their column are a record like any other.
    store("extremes", R"({"title":"Ends"})", "9223372036854775807", "-9223372036854775808");

    const std::string hostile[] = {
        "",
        "not json",
        R"(["title"])",
        R"("title")",
        R"({"title": 5})",
        R"({"title": {"inner": "x"}})",
        R"({"title": null})",
        R"({"title": ["x"]})",
        R"({"title": "x"} trailing)",
        R"({"title": "\ud800"})",
        std::string(60000, '['),
        "{\"title\": \"" + std::string(60000, 'x'),
    };
    for (std::size_t index = 0; index < std::size(hostile); ++index) {
        store("hostile-" + std::to_string(index), hostile[index], "1", "0");
    }

    const std::vector<CloudRecord> records = listed(*m_store, "TeskUGCStageBlueprint");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(content(records[0]).recordName, "extremes");
    EXPECT_EQ(records[0].version, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(records[0].modifiedMicroseconds, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(content(records[1]), content(good));
    for (std::size_t index = 0; index < std::size(hostile); ++index) {
        const auto result = awaitAnswer<platform::CloudFetchResult>([&](auto completion) {
            m_store->fetch("TeskUGCStageBlueprint", "hostile-" + std::to_string(index),
                           std::move(completion));
        });
        EXPECT_TRUE(std::holds_alternative<CloudError>(result)) << hostile[index].substr(0, 40);
    }
}

TEST_F(PostgresRecordStoreTest, RecordsThatCannotBeStoredAreRefused)
{
    CloudRecord zeroByteName = record(std::string("a\0b", 3), "title", 1);
    CloudRecord invalidText = record("invalid", "\xC3\x28", 1);
    for (const CloudRecord& each : {zeroByteName, invalidText}) {
        EXPECT_TRUE(std::holds_alternative<CloudError>(saved(*m_store, each)));
    }
    EXPECT_TRUE(listed(*m_store, "TeskUGCStageBlueprint").empty());
}

// A wrong password or role, a missing database and a server that is not there each say what
// they are, and no text names the settings or prints anything.
TEST_F(PostgresRecordStoreTest, SignInFailuresAreToldApartWithoutShowingTheSettings)
{
    const std::string wrongPassword = "wrong-password-0451";
    std::string withWrongPassword = m_server->connectionStringAs(TemporaryPostgresServer::playerA);
    withWrongPassword.replace(withWrongPassword.find(m_server->password()),
                              m_server->password().size(), wrongPassword);
    std::string unknownRole = m_server->connectionStringAs("nobody_here");
    std::string unknownDatabase = m_server->connectionStringAs(TemporaryPostgresServer::playerA);
    unknownDatabase.replace(unknownDatabase.find("dbname=postgres"), 15, "dbname=nonexistent_maps");
    std::string withoutPassword = m_server->connectionStringAs(TemporaryPostgresServer::playerA);
    withoutPassword.erase(withoutPassword.find(" password="));
    const struct {
        std::string connection;
        const char* description;
    } cases[] = {
        {withWrongPassword, platform::signInRefusedDescription},
        {unknownRole, platform::signInRefusedDescription},
        {withoutPassword + " passfile=/nonexistent", platform::signInRefusedDescription},
        {unknownDatabase, platform::unknownDatabaseDescription},
        {"host='/nonexistent-cloud-folder' user=someone password=" + wrongPassword,
         platform::unreachableDescription},
        {"host=127.0.0.1 port=1 user=someone password=" + wrongPassword,
         platform::unreachableDescription},
        {"host='/nonexistent-cloud-folder password=" + wrongPassword,
         platform::invalidSettingsDescription},
    };

    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    for (const auto& each : cases) {
        const auto store = platform::makePostgresRecordStore(each.connection);
        const auto result = saved(*store, record("map", "title", 1));
        EXPECT_EQ(result, platform::CloudSaveResult(CloudError{each.description}))
            << each.connection;
        const auto listing = awaitAnswer<platform::CloudListResult>([&](auto completion) {
            store->list("TeskUGCStageBlueprint", std::nullopt, std::move(completion));
        });
        EXPECT_EQ(listing, platform::CloudListResult(CloudError{each.description}));
    }
    for (const char* description :
         {platform::signInRefusedDescription, platform::unknownDatabaseDescription,
          platform::unreachableDescription, platform::invalidSettingsDescription}) {
        const std::string text = description;
        for (const std::string& secret :
             {wrongPassword, m_server->password(), std::string("nonexistent"),
              std::string(TemporaryPostgresServer::playerA)}) {
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
        }
    }
    EXPECT_EQ(saved(*m_store, record("map", "title", 1)),
              platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(PostgresRecordStoreTest, ServerGoingAwayMidSaveFailsAndTheNextSaveReconnects)
{
    ASSERT_EQ(saved(*m_store, record("map", "before", 1)),
              platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
    auto lock = m_server->lockTable("tallowick_cloud_records");
    std::promise<platform::CloudSaveResult> answer;
    m_store->save(record("map", "during", 2),
                  [&](platform::CloudSaveResult result) { answer.set_value(std::move(result)); });
    ASSERT_TRUE(
        lock->waitForBlockedStatement("SELECT public.tallowick_save_record", answerTimeout));
    m_server->stopImmediately();
    lock.reset();

    std::future<platform::CloudSaveResult> future = answer.get_future();
    ASSERT_EQ(future.wait_for(answerTimeout), std::future_status::ready);
    EXPECT_EQ(future.get(),
              platform::CloudSaveResult(CloudError{"The cloud database cannot be reached"}));

    m_server->start();
    EXPECT_EQ(fetched(*m_store, "TeskUGCStageBlueprint", "map").value().fields.at("title"),
              "before");
    EXPECT_EQ(saved(*m_store, record("map", "after", 3)),
              platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
}

TEST_F(PostgresRecordStoreTest, RequestsQueuedWhenTheStoreGoesAreEachAnsweredOnce)
{
    constexpr int requests = 20;
    auto answers = std::make_shared<std::atomic<int>>(0);
    std::promise<void> allAnswered;
    for (int index = 0; index < requests; ++index) {
        m_store->save(record("map", "queued", index), [&, answers](platform::CloudSaveResult) {
            if (++*answers == requests) {
                allAnswered.set_value();
            }
        });
    }
    m_store.reset();
    ASSERT_EQ(allAnswered.get_future().wait_for(answerTimeout), std::future_status::ready);
    EXPECT_EQ(*answers, requests);
}

// A server that stops answering fails the request in flight and every request queued behind
// it, each with our own text within the answer time-out of when it was asked, and the store
// serves the next request once the server goes on.
TEST_F(PostgresRecordStoreTest, StoppedServerFailsEveryQueuedRequestWithinTheTimeOut)
{
    ASSERT_EQ(saved(*m_store, record("map", "before", 1)),
              platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
    // Lets the shared server go on even when an assertion ends the test early.
    struct Resumer {
        explicit Resumer(TemporaryPostgresServer* server)
            : server(server)
        {
            server->suspend();
        }
        Resumer(const Resumer&) = delete;
        Resumer& operator=(const Resumer&) = delete;
        ~Resumer() { server->resume(); }
        TemporaryPostgresServer* server;
    };
    {
        using Clock = std::chrono::steady_clock;
        // When each request was answered and whether with our text.
        struct Answer {
            Clock::time_point at;
            bool noAnswer = false;
        };
        constexpr int requests = 4;
        // Shared with the completions, which may still run after an assertion ends the test.
        const auto answers = std::make_shared<std::array<std::promise<Answer>, requests>>();
        const auto answered = [&](int index) {
            return [answers, index](const auto& result) {
                const auto* error = std::get_if<CloudError>(&result);
                (*answers)[static_cast<std::size_t>(index)].set_value(
                    {Clock::now(),
                     error != nullptr && error->description == platform::noAnswerDescription});
            };
        };
        const Resumer suspended(m_server);
        const auto asked = Clock::now();
        m_store->save(record("map", "during", 2), answered(0));
        m_store->fetch("TeskUGCStageBlueprint", "map", answered(1));
        m_store->list("TeskUGCStageBlueprint", std::nullopt, answered(2));
        m_store->remove("TeskUGCStageBlueprint", "map", answered(3));
        for (int index = 0; index < requests; ++index) {
            std::future<Answer> future = (*answers)[static_cast<std::size_t>(index)].get_future();
            ASSERT_EQ(future.wait_for(answerTimeout), std::future_status::ready);
            const Answer answer = future.get();
            EXPECT_TRUE(answer.noAnswer) << "request " << index;
            EXPECT_LT(answer.at - asked, platform::postgresAnswerTimeout + std::chrono::seconds(2))
                << "request " << index;
            if (index == requests - 1) {
                RecordProperty("stopped_server_last_answer_ms",
                               std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  answer.at - asked)
                                                  .count()));
            }
        }
    }

    // The save was one statement, already sent: the server may have carried it out once it went
    // on, whole, after the store gave up waiting.
    const std::string title =
        fetched(*m_store, "TeskUGCStageBlueprint", "map").value().fields.at("title");
    EXPECT_TRUE(title == "before" || title == "during") << title;
    EXPECT_EQ(saved(*m_store, record("map", "after", 3)),
              platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
}

// Player B, with nothing but the players' privileges, tries by plain SQL what the store never
// asks: the server, not the client, refuses every write to the table, every lock that could
// hold up a save, and any change to what the functions do.
TEST_F(PostgresRecordStoreTest, TheServerRefusesEveryWriteAndLockOfAPlayerByPlainSql)
{
    for (const char* name : {"siege", "convoy"}) {
        ASSERT_EQ(saved(*m_store, record(name, "by A", 1)),
                  platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
    }
    const auto playerB = storeOfPlayerB();
    ASSERT_EQ(saved(*playerB, record("killbox", "by B", 1)),
              platform::CloudSaveResult(platform::CloudSaveOutcome::saved));

    const std::string table = "tallowick_cloud_records";
    const std::string insert = "INSERT INTO " + table +
                               " (record_type, record_name, owner, fields, version,"
                               " modified_microseconds) VALUES ('TeskUGCStageBlueprint', ";
    std::vector<std::string> refused = {
        // Writes to another's rows, and to one's own, the version and the time included.
        "UPDATE " + table + " SET fields = '{\"title\":\"forged\"}' WHERE record_name = 'siege'",
        "UPDATE " + table + " SET version = 9223372036854775807 WHERE record_name = 'killbox'",
        "UPDATE " + table +
            " SET modified_microseconds = 4102444800000000 WHERE record_name = 'killbox'",
        "UPDATE " + table + " SET owner = 'usera' WHERE record_name = 'killbox'",
        "DELETE FROM " + table + " WHERE record_name = 'convoy'",
        "DELETE FROM " + table + " WHERE record_name = 'killbox'",
        insert + "'forged', 'usera', '{}', 1, 0)",
        insert + "'own', 'userb', '{}', 9223372036854775807, 4102444800000000)",
        "INSERT INTO " + table + " SELECT * FROM " + table,
        "TRUNCATE " + table,
        "COPY " + table + " FROM STDIN",
        // Row locks, which could hold up a save.
        "SELECT * FROM " + table + " FOR UPDATE",
        "SELECT * FROM " + table + " FOR NO KEY UPDATE",
        "SELECT * FROM " + table + " FOR SHARE",
        "SELECT * FROM " + table + " FOR KEY SHARE",
        // The table's rules, the functions and the quotas are the administrator's.
        "ALTER TABLE " + table + " DISABLE ROW LEVEL SECURITY",
        "DROP POLICY tallowick_records_update ON " + table,
        "CREATE POLICY open ON " + table + " FOR ALL USING (true)",
        "CREATE TRIGGER t BEFORE INSERT ON " + table +
            " FOR EACH ROW EXECUTE FUNCTION suppress_redundant_updates_trigger()",
        "ALTER FUNCTION tallowick_save_record(text, text, text) SECURITY INVOKER",
        "CREATE OR REPLACE FUNCTION tallowick_remove_record(text, text) RETURNS boolean"
        " LANGUAGE sql AS 'SELECT true'",
        "UPDATE tallowick_cloud_quotas SET records_per_player = 1000000",
        "DROP TABLE " + table,
        // Large objects would outlive the session beyond any quota, and temporary tables and
        // advisory locks, taken by the thousand, would fill the server's table of locks.
        "SELECT lo_creat(-1)",
        "SELECT lo_from_bytea(0, '\\x00')",
        "CREATE TEMP TABLE filler (a int)",
        "SELECT pg_advisory_lock(1)",
        "SELECT pg_try_advisory_xact_lock_shared(1, 2)",
        // A player may lift its time-outs, but not the bound on the temporary files of sorts,
        // which would otherwise fill the server's disk.
        "SET temp_file_limit = -1",
        // Nor does the group role, which B may switch to, write anything.
        "SET ROLE tallowick_players; DELETE FROM " + table,
    };
    for (const char* mode : {"ROW SHARE", "ROW EXCLUSIVE", "SHARE UPDATE EXCLUSIVE", "SHARE",
                             "SHARE ROW EXCLUSIVE", "EXCLUSIVE", "ACCESS EXCLUSIVE"}) {
        refused.push_back("BEGIN; LOCK TABLE " + table + " IN " + mode + " MODE");
    }
    for (const std::string& statement : refused) {
        EXPECT_EQ(m_server->executeAs(TemporaryPostgresServer::playerB, statement).state, "42501")
            << statement;
    }
    // Reading stays open, and the one lock a player may take, held, blocks no save or remove.
    EXPECT_EQ(m_server->executeAs(TemporaryPostgresServer::playerB, "SELECT * FROM " + table).state,
              "");
    {
        const auto held =
            m_server->lockTable(table, "ACCESS SHARE", TemporaryPostgresServer::playerB);
        EXPECT_EQ(saved(*m_store, record("siege", "by A", 1)),
                  platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
        EXPECT_EQ(removed(*m_store, "TeskUGCStageBlueprint", "missing"),
                  platform::CloudRemoveResult(platform::CloudRemoveOutcome::notFound));
    }

    // A's rows stand as A saved them, and B's own through the store.
    EXPECT_EQ(fetched(*m_store, "TeskUGCStageBlueprint", "siege").value().version, 2);
    for (const char* name : {"siege", "convoy"}) {
        EXPECT_EQ(fetched(*m_store, "TeskUGCStageBlueprint", name).value().fields.at("title"),
                  "by A");
    }
    EXPECT_EQ(fetched(*m_store, "TeskUGCStageBlueprint", "convoy").value().version, 1);
    const CloudRecord own = fetched(*playerB, "TeskUGCStageBlueprint", "killbox").value();
    EXPECT_EQ(own.version, 1);
    EXPECT_EQ(own.owner, TemporaryPostgresServer::playerB);
    EXPECT_EQ(listed(*m_store, "TeskUGCStageBlueprint").size(), 3u);
    // B's own publishing and removing still work.
    EXPECT_EQ(saved(*playerB, record("killbox", "by B again", 2)),
              platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
    EXPECT_EQ(fetched(*playerB, "TeskUGCStageBlueprint", "killbox").value().version, 2);
    EXPECT_EQ(removed(*playerB, "TeskUGCStageBlueprint", "killbox"),
              platform::CloudRemoveResult(platform::CloudRemoveOutcome::removed));
}

// A save waits only for locks that no player may take: even on a server that lets players take
// advisory locks, another player holding one of any key for as long as it likes, even one named
// after the saving player, stops no save.
TEST_F(PostgresRecordStoreTest, NoLockAnotherPlayerHoldsStopsASave)
{
    const Granted advisoryLocks(*m_server,
                                "EXECUTE ON FUNCTION pg_advisory_lock(bigint),"
                                " pg_advisory_lock(integer, integer)",
                                std::string(TemporaryPostgresServer::playerB));
    const auto held = m_server->holdConnections(
        TemporaryPostgresServer::playerB, 1,
        "SELECT pg_advisory_lock(hashtext('tallowick_cloud_records'), hashtext('usera')),"
        " pg_advisory_lock(hashtext('usera')), pg_advisory_lock(0)");
    EXPECT_EQ(saved(*m_store, record("siege", "by A", 1)),
              platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
    EXPECT_EQ(saved(*m_store, record("siege", "by A again", 2)),
              platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
    EXPECT_EQ(fetched(*m_store, "TeskUGCStageBlueprint", "siege").value().version, 2);
}

// The functions write as the role that signed in, whatever role the session took or table it
// made to stand in the way (on a server that lets players make temporary tables): the search
// path of the functions is their own.
TEST_F(PostgresRecordStoreTest, TheFunctionsWriteOnlyTheSignedInRolesRecords)
{
    const Granted temporaryTables(*m_server, "TEMPORARY ON DATABASE postgres",
                                  std::string(TemporaryPostgresServer::playerB));
    ASSERT_EQ(saved(*m_store, record("siege", "by A", 1)),
              platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
    const std::string shadow = "CREATE TEMP TABLE tallowick_cloud_records (record_type text,"
                               " record_name text, owner text, fields text, version bigint,"
                               " modified_microseconds bigint); SET ROLE tallowick_players; ";
    const auto asPlayerB = [&](const std::string& statement) {
        return m_server->executeAs(TemporaryPostgresServer::playerB, shadow + statement).state;
    };
    ASSERT_EQ(asPlayerB("SELECT tallowick_save_record('TeskUGCStageBlueprint', 'siege',"
                        " '{\"title\":\"by B\"}')"),
              "");
    std::vector<CloudRecord> records = listed(*m_store, "TeskUGCStageBlueprint");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].owner, TemporaryPostgresServer::playerA);
    EXPECT_EQ(records[0].fields.at("title"), "by A");
    EXPECT_EQ(records[1].owner, TemporaryPostgresServer::playerB);
    EXPECT_EQ(records[1].fields.at("title"), "by B");

    ASSERT_EQ(asPlayerB("SELECT tallowick_remove_record('TeskUGCStageBlueprint', 'siege')"), "");
    EXPECT_EQ(asPlayerB("SELECT tallowick_save_record('TeskUGCStageBlueprint', 'siege', NULL)"),
              "22004");
    records = listed(*m_store, "TeskUGCStageBlueprint");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].owner, TemporaryPostgresServer::playerA);
}

TEST_F(PostgresRecordStoreTest, RecordsOverTheSizeLimitAreRefusedByTheClientAndTheServer)
{
    // Fields written as {"title":"..."}: 12 bytes around the title.
    CloudRecord largest = content(record("largest", "", 1));
    largest.fields.erase("author");
    largest.fields["title"] = std::string(platform::cloudRecordFieldsLimit - 12, 'x');
    ASSERT_EQ(saved(*m_store, largest),
              platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
    EXPECT_EQ(content(fetched(*m_store, "TeskUGCStageBlueprint", "largest")), largest);

    CloudRecord tooLarge = largest;
    tooLarge.recordName = "too large";
    tooLarge.fields["title"].push_back('x');
    CloudRecord longName =
        content(record(std::string(platform::cloudRecordKeyLimit + 1, 'n'), "title", 1));
    // Within the bound as raw bytes, beyond it once each control character is escaped.
    CloudRecord escaped = content(record("escaped", std::string(20000, '\x01'), 1));
    // Far beyond the bound, and no valid text: refused for its size before it is encoded,
    // which is where invalid text would show.
    CloudRecord huge = content(
        record("huge", std::string(64 * platform::cloudRecordFieldsLimit, 'x') + "\xC3\x28", 1));
    for (const CloudRecord& each : {tooLarge, longName, escaped, huge}) {
        EXPECT_EQ(saved(*m_store, each),
                  platform::CloudSaveResult(CloudError{platform::recordTooLargeDescription}));
    }
    EXPECT_EQ(listed(*m_store, "TeskUGCStageBlueprint").size(), 1u);

    // A client of its own gets no further: the table's constraints hold in the function.
    const std::string save = "SELECT tallowick_save_record(";
    const std::string fields = "repeat('x', " + std::to_string(platform::cloudRecordFieldsLimit);
    const struct {
        std::string arguments;
        const char* state;
    } calls[] = {
        {"'TeskUGCStageBlueprint', 'by hand', " + fields + " + 1))", "23514"},
        {"'TeskUGCStageBlueprint', repeat('n', 257), '{}')", "23514"},
        {"repeat('t', 257), 'by hand', '{}')", "23514"},
        {"'TeskUGCStageBlueprint', 'by hand', " + fields + "))", ""},
    };
    for (const auto& call : calls) {
        EXPECT_EQ(
            m_server->executeAs(TemporaryPostgresServer::playerB, save + call.arguments).state,
            call.state)
            << call.arguments;
    }
}

TEST_F(PostgresRecordStoreTest, ListPagesGiveEveryRowOnceWhileRowsAreAdded)
{
    // Both players save under the same names, so that pages also part two owners of a name.
    const auto playerB = storeOfPlayerB();
    std::set<std::pair<std::string, std::string>> before;
    constexpr int names = 100;
    for (int index = 0; index < names; ++index) {
        char name[16];
        std::snprintf(name, sizeof name, "map-%03d", index);
        CloudRecordStore& store = index % 3 == 0 ? *playerB : *m_store;
        ASSERT_EQ(saved(store, record(name, "first", 1)),
                  platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
        before.emplace(name, index % 3 == 0 ? TemporaryPostgresServer::playerB
                                            : TemporaryPostgresServer::playerA);
        if (index % 2 == 0) {
            ASSERT_EQ(saved(*(index % 3 == 0 ? m_store : playerB), record(name, "second", 1)),
                      platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
            before.emplace(name, index % 3 == 0 ? TemporaryPostgresServer::playerA
                                                : TemporaryPostgresServer::playerB);
        }
    }

    // Between pages, another client saves records behind the position and ahead of it, and
    // replaces records both sides.
    std::multiset<std::pair<std::string, std::string>> seen;
    std::optional<platform::CloudListPosition> after;
    int pages = 0;
    do {
        platform::CloudRecordPage next = page(*m_store, "TeskUGCStageBlueprint", after);
        EXPECT_LE(next.records.size(), platform::cloudListPageSize);
        for (const CloudRecord& each : next.records) {
            seen.emplace(each.recordName, each.owner);
        }
        after = std::move(next.next);
        ++pages;
        const std::string suffix = std::to_string(pages);
        for (const std::string& name : {"a-added-" + suffix, "z-added-" + suffix,
                                        std::string("map-000"), std::string("map-099")}) {
            ASSERT_EQ(saved(*playerB, record(name, "concurrent", 2)),
                      platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
        }
    } while (after && pages < 100);
    EXPECT_GE(pages, 3);

    for (const auto& key : seen) {
        EXPECT_EQ(seen.count(key), 1u) << key.first << " of " << key.second;
    }
    for (const auto& key : before) {
        EXPECT_EQ(seen.count(key), 1u) << key.first << " of " << key.second;
    }
    // Those added ahead of the position come in a later page.
    EXPECT_EQ(seen.count({"z-added-1", std::string(TemporaryPostgresServer::playerB)}), 1u);
    EXPECT_EQ(seen.count({"a-added-1", std::string(TemporaryPostgresServer::playerB)}), 0u);
}

// A table the schema file did not make, or one changed since, is refused when the store signs
// in, naming the file; restrictive policies only narrow the schema's and are let be.
TEST_F(PostgresRecordStoreTest, TheStoreRefusesATableWithoutThePolicies)
{
    const std::string alterations[] = {
        "DROP TABLE tallowick_cloud_records",
        "ALTER TABLE tallowick_cloud_records NO FORCE ROW LEVEL SECURITY",
        "ALTER TABLE tallowick_cloud_records DISABLE ROW LEVEL SECURITY",
        "DROP POLICY tallowick_records_update ON tallowick_cloud_records",
        "ALTER POLICY tallowick_records_delete ON tallowick_cloud_records USING (true)",
        "CREATE POLICY open_writes ON tallowick_cloud_records FOR ALL USING (true)",
        "ALTER TABLE tallowick_cloud_records DROP CONSTRAINT tallowick_cloud_records_fields_size",
        // Functions that would write as the caller, find other tables first, or are gone.
        "ALTER FUNCTION tallowick_save_record(text, text, text) SECURITY INVOKER",
        "ALTER FUNCTION tallowick_remove_record(text, text) RESET search_path",
        "ALTER FUNCTION tallowick_save_record(text, text, text) SET search_path = public",
        "ALTER FUNCTION tallowick_remove_record(text, text) OWNER TO " +
            std::string(TemporaryPostgresServer::superuser),
        "DROP FUNCTION tallowick_remove_record(text, text)",
        "DROP TABLE tallowick_cloud_quotas",
        // The table as the client used to make it itself.
        "DROP TABLE tallowick_cloud_records; CREATE TABLE tallowick_cloud_records ("
        " record_type text NOT NULL, owner text NOT NULL DEFAULT session_user,"
        " record_name text NOT NULL, fields text NOT NULL, version bigint NOT NULL,"
        " modified_microseconds bigint NOT NULL, PRIMARY KEY (record_type, owner, record_name));"
        " GRANT ALL ON tallowick_cloud_records TO tallowick_players",
    };
    for (const std::string& alteration : alterations) {
        m_server->removeRecords();
        m_server->execute(alteration);
        const auto store = platform::makePostgresRecordStore(
            m_server->connectionStringAs(TemporaryPostgresServer::playerA));
        const auto result = saved(*store, record("map", "title", 1));
        EXPECT_EQ(result,
                  platform::CloudSaveResult(CloudError{platform::unprotectedTableDescription}))
            << alteration;
        EXPECT_NE(std::string(platform::unprotectedTableDescription).find("records-schema.sql"),
                  std::string::npos);
    }

    m_server->removeRecords();
    m_server->execute("CREATE POLICY narrower ON tallowick_cloud_records AS RESTRICTIVE"
                      " FOR ALL USING (record_type <> 'Hidden')");
    const auto store = platform::makePostgresRecordStore(
        m_server->connectionStringAs(TemporaryPostgresServer::playerA));
    EXPECT_EQ(saved(*store, record("map", "title", 1)),
              platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
}

// Counted by the server's own log of the role's statements: signing in checks the table once,
// and then every save and every remove is one statement, so one round trip.
TEST_F(PostgresRecordStoreTest, EachSaveAndRemoveIsOneRoundTrip)
{
    const std::string user = "counted_player";
    const auto store = platform::makePostgresRecordStore(m_server->addUser(user));
    m_server->logStatementsOf(user);
    const int atStart = m_server->statementsOf(user);

    ASSERT_EQ(saved(*store, record("map", "first", 1)),
              platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
    const int firstRequest = m_server->statementsOf(user) - atStart;
    ASSERT_EQ(saved(*store, record("map", "second", 2)),
              platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
    const int secondSave = m_server->statementsOf(user) - atStart - firstRequest;
    ASSERT_EQ(removed(*store, "TeskUGCStageBlueprint", "map"),
              platform::CloudRemoveResult(platform::CloudRemoveOutcome::removed));
    const int removal = m_server->statementsOf(user) - atStart - firstRequest - secondSave;

    EXPECT_EQ(firstRequest, 2) << "the table's check and the save";
    EXPECT_EQ(secondSave, 1);
    EXPECT_EQ(removal, 1);
    RecordProperty("round_trips_first_save", std::to_string(firstRequest));
    RecordProperty("round_trips_per_save", std::to_string(secondSave));
    RecordProperty("round_trips_per_remove", std::to_string(removal));
}

// A player's role that holds more than the players' privileges, or lacks one, is refused at
// sign-in: a grant beyond them would let the player past the functions.
TEST_F(PostgresRecordStoreTest, SignInFailsForAPlayerWithOtherPrivilegesThanThePlayers)
{
    const std::string user = "granted_player";
    const std::string connection = m_server->addUser(user);
    const struct {
        std::string alteration;
        std::string undo;
    } alterations[] = {
        {"GRANT TRUNCATE ON tallowick_cloud_records TO tallowick_players", ""},
        {"GRANT INSERT ON tallowick_cloud_records TO tallowick_players", ""},
        {"GRANT UPDATE (version) ON tallowick_cloud_records TO " + user, ""},
        {"GRANT DELETE ON tallowick_cloud_records TO PUBLIC", ""},
        {"GRANT TRIGGER ON tallowick_cloud_records TO " + user, ""},
        {"GRANT REFERENCES (owner) ON tallowick_cloud_records TO " + user, ""},
        {"GRANT UPDATE ON tallowick_cloud_quotas TO tallowick_players", ""},
        {"GRANT UPDATE ON tallowick_cloud_savers TO tallowick_players", ""},
        {"REVOKE SELECT ON tallowick_cloud_records FROM tallowick_players", ""},
        {"REVOKE EXECUTE ON FUNCTION tallowick_save_record(text, text, text)"
         " FROM tallowick_players",
         ""},
        {"REVOKE EXECUTE ON FUNCTION tallowick_remove_record(text, text) FROM tallowick_players",
         ""},
        {"GRANT tallowick_admin TO " + user, "REVOKE tallowick_admin FROM " + user},
    };
    for (const auto& each : alterations) {
        m_server->removeRecords();
        m_server->execute(each.alteration);
        const auto store = platform::makePostgresRecordStore(connection);
        EXPECT_EQ(saved(*store, record("map", "title", 1)),
                  platform::CloudSaveResult(CloudError{platform::playerPrivilegesDescription}))
            << each.alteration;
        if (!each.undo.empty()) {
            m_server->execute(each.undo);
        }
    }
    m_server->removeRecords();
    const auto store = platform::makePostgresRecordStore(connection);
    EXPECT_EQ(saved(*store, record("map", "title", 1)),
              platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
}

// A player's records and their bytes (type, name and fields) are bounded by the quotas, which
// a replacement is counted against without the record it replaces; the others are unaffected.
TEST_F(PostgresRecordStoreTest, QuotasRefuseTheNextRecord)
{
    m_server->execute("UPDATE tallowick_cloud_quotas SET records_per_player = 3,"
                      " bytes_per_player = 400");
    // A record of one letter's name and fields {"t":"..."} takes 30 bytes and its text's.
    const auto sized = [](std::string name, std::size_t textBytes) {
        return CloudRecord{.recordType = "TeskUGCStageBlueprint",
                           .recordName = std::move(name),
                           .fields = {{"t", std::string(textBytes, 'x')}},
                           .owner = {},
                           .version = 0,
                           .modifiedMicroseconds = 0};
    };
    const platform::CloudSaveResult ok = platform::CloudSaveOutcome::saved;
    const platform::CloudSaveResult full = CloudError{platform::quotaDescription};
    const struct {
        const char* name;
        std::size_t textBytes;
        platform::CloudSaveResult result;
    } saves[] = {
        {"a", 100, ok},
        {"b", 100, ok},
        {"c", 41, ok},
        // A fourth record.
        {"d", 0, full},
        // The others' 130 and 71 bytes and 200 of its own.
        {"b", 170, full},
        // 400 bytes, the whole quota.
        {"b", 169, ok},
        {"c", 42, full},
    };
    for (const auto& each : saves) {
        EXPECT_EQ(saved(*m_store, sized(each.name, each.textBytes)), each.result)
            << each.name << " of " << each.textBytes;
    }
    EXPECT_EQ(fetched(*m_store, "TeskUGCStageBlueprint", "b").value().version, 2);
    EXPECT_EQ(fetched(*m_store, "TeskUGCStageBlueprint", "c").value().version, 1);
    EXPECT_EQ(saved(*storeOfPlayerB(), sized("a", 300)), ok);
    ASSERT_EQ(removed(*m_store, "TeskUGCStageBlueprint", "a"),
              platform::CloudRemoveResult(platform::CloudRemoveOutcome::removed));
    EXPECT_EQ(saved(*m_store, sized("d", 0)), ok);

    // Nor does a connection whose transaction read the table before another filled the quota.
    m_server->removeRecords();
    m_server->execute("UPDATE tallowick_cloud_quotas SET records_per_player = 2");
    EXPECT_EQ(saved(*m_store, sized("a", 0)), ok);
    const auto early = m_server->holdConnections(TemporaryPostgresServer::playerA, 1,
                                                 "BEGIN ISOLATION LEVEL REPEATABLE READ");
    ASSERT_EQ(early->stateOf(0, "SELECT count(*) FROM tallowick_cloud_records"), "");
    EXPECT_EQ(saved(*m_store, sized("b", 0)), ok);
    EXPECT_NE(early->stateOf(0, "SELECT tallowick_save_record('TeskUGCStageBlueprint', 'c', '{}')"),
              "");
    EXPECT_EQ(early->stateOf(0, "COMMIT"), "");
    EXPECT_EQ(listed(*m_store, "TeskUGCStageBlueprint").size(), 2u);

    // Two connections of one player saving at once never pass the quota together.
    m_server->removeRecords();
    constexpr int quota = 5;
    m_server->execute("UPDATE tallowick_cloud_quotas SET records_per_player = " +
                      std::to_string(quota));
    constexpr int savesPerStore = 8;
    const std::vector<platform::CloudSaveResult> results =
        savedAtOnce(savesPerStore, [&](int store, int save) {
            return sized(std::to_string(store) + "-" + std::to_string(save), 10);
        });
    EXPECT_EQ(std::count(results.begin(), results.end(), full), 2 * savesPerStore - quota);
    EXPECT_EQ(std::count(results.begin(), results.end(), ok), quota);
    EXPECT_EQ(listed(*m_store, "TeskUGCStageBlueprint").size(), static_cast<std::size_t>(quota));
}

// Each replacement leaves the replaced row's bytes behind until vacuum, and all of them while a
// transaction stays open, so the bytes a player saves are bounded too, replacements included.
// What was saved counts less as the hour goes on; another player's saves are not held up.
TEST_F(PostgresRecordStoreTest, TheBytesSavedAnHourAreBoundedReplacementsIncluded)
{
    m_server->execute("UPDATE tallowick_cloud_quotas SET bytes_saved_per_hour = 1000");
    // 30 bytes of type, name and braces, and the text's.
    const CloudRecord record{.recordType = "TeskUGCStageBlueprint",
                             .recordName = "a",
                             .fields = {{"t", std::string(570, 'x')}},
                             .owner = {},
                             .version = 0,
                             .modifiedMicroseconds = 0};
    const platform::CloudSaveResult ok = platform::CloudSaveOutcome::saved;
    EXPECT_EQ(saved(*m_store, record), ok);
    EXPECT_EQ(saved(*m_store, record),
              platform::CloudSaveResult(CloudError{platform::savedTooMuchDescription}));
    EXPECT_EQ(saved(*storeOfPlayerB(), record), ok);
    EXPECT_EQ(fetched(*m_store, "TeskUGCStageBlueprint", "a").value().version, 1);

    // Half an hour later half the bound is free again, which the record fits.
    m_server->execute("UPDATE tallowick_cloud_savers SET saved_at = saved_at - interval '30 min'");
    EXPECT_EQ(saved(*m_store, record), ok);
    EXPECT_EQ(fetched(*m_store, "TeskUGCStageBlueprint", "a").value().version, 2);
}

// However many connections one player holds, they are its own limit's: another player still
// signs in, and the player is told why it cannot.
TEST_F(PostgresRecordStoreTest, AConnectionLimitHoldsForEachPlayer)
{
    const std::string user = "crowded_player";
    const std::string connection = m_server->addUser(user);
    const auto held =
        m_server->holdConnections(user, TemporaryPostgresServer::playerConnectionLimit);
    EXPECT_EQ(saved(*platform::makePostgresRecordStore(connection), record("map", "title", 1)),
              platform::CloudSaveResult(CloudError{platform::tooManyConnectionsDescription}));
    EXPECT_EQ(saved(*storeOfPlayerB(), record("map", "title", 1)),
              platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
}

// Passwords are set as the verifiers a client hashed, so the server's log of every statement
// never holds one.
TEST_F(PostgresRecordStoreTest, PasswordsNeverReachTheServerAsText)
{
    m_server->logStatementsOf(TemporaryPostgresServer::superuser);
    m_server->logStatementsOf(TemporaryPostgresServer::tableAdministrator);
    m_server->addUser("logged_player");
    EXPECT_GT(m_server->statementsOf(TemporaryPostgresServer::superuser), 0);
    EXPECT_FALSE(m_server->logHolds(m_server->password()));
    m_server->execute("ALTER ROLE " + std::string(TemporaryPostgresServer::superuser) +
                      " RESET log_statement; ALTER ROLE tallowick_admin RESET log_statement");
}

// A table an earlier version of the schema file made, which players wrote by plain SQL, comes
// under the functions when the file runs again: its records stay readable as they were, apart
// from times ahead of the server's clock, and the players' write grants are gone.
// The schema file refuses to run on a server where players may take what would let one of them
// fill the table of locks, or make objects beside the file's, and changes nothing then.
TEST_F(PostgresRecordStoreTest, TheSchemaFileRefusesWhilePlayersMayFillTheLocks)
{
    ASSERT_EQ(saved(*m_store, record("siege", "by A", 1)),
              platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
    for (const char* privilege :
         {"TEMPORARY ON DATABASE postgres", "EXECUTE ON FUNCTION pg_advisory_xact_lock(bigint)",
          "EXECUTE ON FUNCTION pg_try_advisory_lock_shared(integer, integer)",
          "CREATE ON SCHEMA public"}) {
        const Granted granted(*m_server, privilege, "PUBLIC");
        EXPECT_THROW(m_server->runSchemaFile(VOLLARY_RECORDS_SCHEMA_FILE), std::runtime_error)
            << privilege;
    }
    m_server->runSchemaFile(VOLLARY_RECORDS_SCHEMA_FILE);
    EXPECT_EQ(fetched(*m_store, "TeskUGCStageBlueprint", "siege").value().fields.at("title"),
              "by A");
}

TEST_F(PostgresRecordStoreTest, TheSchemaFileBringsAnEarlierTableUnderTheFunctions)
{
    m_server->execute("DROP TABLE tallowick_cloud_records, tallowick_cloud_quotas;"
                      " DROP FUNCTION tallowick_save_record, tallowick_remove_record");
    m_server->runSchemaFile(VOLLARY_EARLIER_RECORDS_SCHEMA_FILE);
    const std::string insert = "INSERT INTO tallowick_cloud_records (record_type, record_name,"
                               " fields, version, modified_microseconds) VALUES ";
    ASSERT_EQ(m_server
                  ->executeAs(TemporaryPostgresServer::playerA,
                              insert + "('TeskUGCStageBlueprint', 'siege',"
                                       " '{\"title\":\"Siege\"}', 41, 1000),"
                                       " ('TeskUGCStageBlueprint', 'forever',"
                                       " '{\"title\":\"Future\"}', 7, 4102444800000000)")
                  .state,
              "");

    m_server->runSchemaFile(VOLLARY_RECORDS_SCHEMA_FILE);
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const std::vector<CloudRecord> records = listed(*m_store, "TeskUGCStageBlueprint");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].recordName, "forever");
    EXPECT_EQ(records[0].version, 7);
    EXPECT_LT(records[0].modifiedMicroseconds, now + 60'000'000);
    EXPECT_EQ(records[1].recordName, "siege");
    EXPECT_EQ(records[1].fields.at("title"), "Siege");
    EXPECT_EQ(records[1].owner, TemporaryPostgresServer::playerA);
    EXPECT_EQ(records[1].version, 41);
    EXPECT_EQ(records[1].modifiedMicroseconds, 1000);

    EXPECT_EQ(m_server
                  ->executeAs(TemporaryPostgresServer::playerA,
                              insert + "('TeskUGCStageBlueprint', 'late', '{}', 1, 0)")
                  .state,
              "42501");
    EXPECT_EQ(saved(*m_store, record("siege", "Siege again", 1)),
              platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
    EXPECT_EQ(fetched(*m_store, "TeskUGCStageBlueprint", "siege").value().version, 42);
}

} // namespace
