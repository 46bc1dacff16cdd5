#include "platform/cloud/CloudRecordStore.h"

#include "AwaitAnswer.h"
#include "TemporaryPostgresServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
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

CloudRecord record(std::string name, std::string title, std::int64_t stamp)
{
    return {.recordType = "TeskUGCStageBlueprint",
            .recordName = std::move(name),
            .fields = {{"title", std::move(title)}, {"author", "VAREK-M6"}},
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
    const CloudRecord second = record("second", "ConEd Blackout Convoy Gauntlet", 10);
    const CloudRecord first = record("first", "6th Ave Mercy Hospital Siege", 20);
    CloudRecord otherType = record("first", "elsewhere", 30);
    otherType.recordType = "OtherType";
    for (const CloudRecord& each : {second, first, otherType}) {
        EXPECT_EQ(saved(*m_store, each),
                  platform::CloudSaveResult(platform::CloudSaveOutcome::saved));
    }

    EXPECT_EQ(listed(*m_store, "TeskUGCStageBlueprint"), (std::vector{first, second}));
    EXPECT_EQ(fetched(*m_store, "TeskUGCStageBlueprint", "first"), first);
    EXPECT_EQ(fetched(*m_store, "OtherType", "first"), otherType);
    EXPECT_EQ(fetched(*m_store, "TeskUGCStageBlueprint", "missing"), std::nullopt);

    using platform::CloudRemoveOutcome;
    EXPECT_EQ(removed(*m_store, "TeskUGCStageBlueprint", "first"),
              platform::CloudRemoveResult(CloudRemoveOutcome::removed));
    EXPECT_EQ(removed(*m_store, "TeskUGCStageBlueprint", "first"),
              platform::CloudRemoveResult(CloudRemoveOutcome::notFound));
    EXPECT_EQ(listed(*m_store, "TeskUGCStageBlueprint"), std::vector{second});
    EXPECT_EQ(fetched(*m_store, "OtherType", "first"), otherType);
}

TEST_F(PostgresRecordStoreTest, OnlyALaterStampReplacesTheStoredRecord)
{
    using platform::CloudSaveOutcome;
    ASSERT_EQ(saved(*m_store, record("map", "stored", 200)),
              platform::CloudSaveResult(CloudSaveOutcome::saved));
    struct Case {
        std::int64_t stamp;
        CloudSaveOutcome outcome;
        std::string titleAfter;
    };
    const Case cases[] = {
        {100, CloudSaveOutcome::newerRecordKept, "stored"},
        {200, CloudSaveOutcome::newerRecordKept, "stored"},
        {201, CloudSaveOutcome::saved, "stamp 201"},
        {150, CloudSaveOutcome::newerRecordKept, "stamp 201"},
    };
    for (const Case& entry : cases) {
        const std::string title = "stamp " + std::to_string(entry.stamp);
        EXPECT_EQ(saved(*m_store, record("map", title, entry.stamp)),
                  platform::CloudSaveResult(entry.outcome))
            << entry.stamp;
        EXPECT_EQ(fetched(*m_store, "TeskUGCStageBlueprint", "map").value().fields.at("title"),
                  entry.titleAfter);
    }
}

TEST_F(PostgresRecordStoreTest, TwoStoresRacingOnOneRecordKeepTheNewest)
{
    // Two clients, each with its own connection, that also race to create the table.
    const std::shared_ptr<CloudRecordStore> stores[] = {
        m_store, platform::makePostgresRecordStore(m_server->connectionString())};
    constexpr int savesPerStore = 60;
    std::vector<std::int64_t> stamps[2];
    for (int stamp = 0; stamp < 2 * savesPerStore; ++stamp) {
        stamps[stamp % 2].push_back(stamp);
    }
    std::mt19937 random(22);
    auto remaining = std::make_shared<std::atomic<int>>(2 * savesPerStore);
    std::promise<void> allAnswered;
    std::atomic<int> failures = 0;
    for (int index = 0; index < 2; ++index) {
        std::shuffle(stamps[index].begin(), stamps[index].end(), random);
        for (const std::int64_t stamp : stamps[index]) {
            stores[index]->save(record("contested", "stamp " + std::to_string(stamp), stamp),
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
    EXPECT_EQ(stored->modifiedMicroseconds, 2 * savesPerStore - 1);
    EXPECT_EQ(stored->fields.at("title"), "stamp " + std::to_string(2 * savesPerStore - 1));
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
        CloudRecord each = record(text, text, 1);
        each.fields[text] = std::string("zero\0byte ", 10) + text;
        ASSERT_EQ(saved(*m_store, each),
                  platform::CloudSaveResult(platform::CloudSaveOutcome::saved))
            << text;
        EXPECT_EQ(fetched(*m_store, "TeskUGCStageBlueprint", text), each) << text;
        expected.push_back(each);
    }
    std::sort(expected.begin(), expected.end(), [](const auto& left, const auto& right) {
        return left.recordName < right.recordName;
    });
    EXPECT_EQ(listed(*m_store, "TeskUGCStageBlueprint"), expected);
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

} // namespace
