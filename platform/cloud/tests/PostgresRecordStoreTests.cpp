#include "platform/cloud/CloudRecordStore.h"

#include "AwaitAnswer.h"
#include "TemporaryPostgresServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <limits>
#include <random>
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

std::vector<CloudRecord> listed(CloudRecordStore& store, const std::string& type)
{
    auto result = awaitAnswer<platform::CloudListResult>(
        [&](auto completion) { store.list(type, std::move(completion)); });
    return std::get<std::vector<CloudRecord>>(result);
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
        m_store = platform::makePostgresRecordStore(m_server->connectionString());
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
        EXPECT_EQ(stored.owner, "cloudadmin");
        EXPECT_GE(stored.modifiedMicroseconds, previousStamp);
        EXPECT_LT(stored.modifiedMicroseconds, now + 60'000'000) << "the server's clock";
        previousStamp = stored.modifiedMicroseconds;
    }
}

TEST_F(PostgresRecordStoreTest, ASecondUserCannotReplaceOrRemoveTheFirstUsersRecord)
{
    ASSERT_EQ(saved(*m_store, record("siege", "Original", 1)),
              platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
    const auto intruder = platform::makePostgresRecordStore(m_server->addUser("mallory"));
    constexpr std::int64_t farFuture = 4'102'444'800'000'000; // 2100
    // The intruder's save under the same name becomes a record of the intruder's own.
    EXPECT_EQ(saved(*intruder, record("siege", "Defaced", farFuture)),
              platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
    EXPECT_EQ(fetched(*m_store, "TeskUGCStageBlueprint", "siege").value().fields.at("title"),
              "Original");
    EXPECT_EQ(fetched(*intruder, "TeskUGCStageBlueprint", "siege").value().owner, "mallory");
    const std::vector<CloudRecord> both = listed(*m_store, "TeskUGCStageBlueprint");
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].owner, "cloudadmin");
    EXPECT_EQ(both[0].fields.at("title"), "Original");
    EXPECT_EQ(both[1].owner, "mallory");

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
    // Two clients of one owner, each with its own connection, that also race to create the
    // table: every save lands, and the last one the server took is the one that stays.
    const std::shared_ptr<CloudRecordStore> stores[] = {
        m_store, platform::makePostgresRecordStore(m_server->connectionString())};
    constexpr int savesPerStore = 60;
    auto remaining = std::make_shared<std::atomic<int>>(2 * savesPerStore);
    std::promise<void> allAnswered;
    std::atomic<int> failures = 0;
    for (int save = 0; save < savesPerStore; ++save) {
        for (int index = 0; index < 2; ++index) {
            stores[index]->save(record("contested", "store " + std::to_string(index), save),
                                [&, remaining](platform::CloudSaveResult result) {
                                    if (std::holds_alternative<CloudError>(result)) {
                                        ++failures;
                                    }
                                    if (--*remaining == 0) {
                                        allAnswered.set_value();
                                    }
                                });
        }
    }
    ASSERT_EQ(allAnswered.get_future().wait_for(answerTimeout), std::future_status::ready);
    EXPECT_EQ(failures, 0);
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
        m_server->execute("INSERT INTO tallowick_cloud_records VALUES ('TeskUGCStageBlueprint', "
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
        std::string(100000, '['),
        "{\"title\": \"" + std::string(1 << 20, 'x'),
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

TEST_F(PostgresRecordStoreTest, FailuresNeitherShowNorPrintTheConnectionSettings)
{
    const std::string wrongPassword = "wrong-password-0451";
    std::string withWrongPassword = m_server->connectionString();
    withWrongPassword.replace(withWrongPassword.find(m_server->password()),
                              m_server->password().size(), wrongPassword);
    const std::string missingServer =
        "host='/nonexistent-cloud-folder' user=someone password=" + wrongPassword;

    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    for (const std::string& connection : {withWrongPassword, missingServer}) {
        const auto store = platform::makePostgresRecordStore(connection);
        const auto result = saved(*store, record("map", "title", 1));
        ASSERT_TRUE(std::holds_alternative<CloudError>(result));
        const std::string& description = std::get<CloudError>(result).description;
        EXPECT_EQ(description.find(wrongPassword), std::string::npos) << description;
        EXPECT_EQ(description.find("nonexistent"), std::string::npos) << description;
        EXPECT_EQ(description.find(m_server->password()), std::string::npos) << description;
    }
    // A table that exists already makes the server send a notice on every connection.
    EXPECT_EQ(saved(*m_store, record("map", "title", 1)),
              platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
    const auto second = platform::makePostgresRecordStore(m_server->connectionString());
    EXPECT_EQ(fetched(*second, "TeskUGCStageBlueprint", "map").value().fields.at("title"), "title");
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
    ASSERT_TRUE(lock->waitForBlockedStatement("INSERT", answerTimeout));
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

// A server that stops answering fails the request in flight with our own text inside the
// answer time-out, and the store serves the next request once the server goes on.
TEST_F(PostgresRecordStoreTest, StoppedServerFailsWithinTheTimeOutAndTheNextRequestIsAnswered)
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
        std::promise<platform::CloudSaveResult> answer;
        const Resumer suspended(m_server);
        const auto asked = std::chrono::steady_clock::now();
        m_store->save(record("map", "during", 2), [&](platform::CloudSaveResult result) {
            answer.set_value(std::move(result));
        });
        std::future<platform::CloudSaveResult> future = answer.get_future();
        ASSERT_EQ(future.wait_for(answerTimeout), std::future_status::ready);
        const auto waited = std::chrono::steady_clock::now() - asked;
        EXPECT_EQ(future.get(),
                  platform::CloudSaveResult(CloudError{platform::noAnswerDescription}));
        EXPECT_LT(waited, platform::postgresAnswerTimeout + std::chrono::seconds(2));
        RecordProperty(
            "stopped_server_answer_ms",
            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
    }

    EXPECT_EQ(fetched(*m_store, "TeskUGCStageBlueprint", "map").value().fields.at("title"),
              "before");
    EXPECT_EQ(saved(*m_store, record("map", "after", 3)),
              platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
}

} // namespace
