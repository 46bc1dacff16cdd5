// The map store against a real PostgreSQL server.

#include "TallowickCreatorStudio/UserMaps/TeskCloudKitUGCBrowserStoreV1175.h"
#include "TallowickCreatorStudio/UserMaps/TeskUGCVaultStorageV1175.h"

#include "AwaitAnswer.h"
#include "TemporaryFolder.h"
#include "TemporaryPostgresServer.h"

#include "platform/json/Json.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using Store = TeskCloudKitUGCBrowserStoreV1175;
using Vault = TeskUGCVaultStorageV1175;

// The limit on each wait, both for a status and for a direct answer from the server.
constexpr auto answerTimeout = std::chrono::seconds(60);

TeskUGCRaidMapRecordV1175 localMap(std::string id, std::string title)
{
    // Starting from the first flagship gives 4 props and the author checked later. A fixed stamp
    // and a cleared flag make equality independent of the clock.
    TeskUGCRaidMapRecordV1175 map = Vault::flagshipRaidPacks()[0];
    map.id = std::move(id);
    map.title = std::move(title);
    map.syncedToCloudKit = false;
    map.createdISO = "2026-03-01T09:30:00Z";
    return map;
}

std::string syncedText(const TeskUGCRaidMapRecordV1175& map)
{
    // Must match finishCloudSave's success text exactly, because waitForStatus compares the whole
    // string.
    return "Synced '" + map.title + "' live to CloudKit Public Vault!";
}

// One player: a vault folder of its own and its own connection to the shared server.
struct Player {
    // Members are built in declaration order: folder, then recordStore, then store. So
    // folder.path() and recordStore both exist when the store is made.
    Player(const std::string& connectionString, platform::MainActor& mainActor)
        : recordStore(platform::makePostgresRecordStore(connectionString))
        , store(Store::make({.vaultDirectory = folder.path(),
                             .recordStore = recordStore,
                             .mainActor = &mainActor}))
    {
    }

    std::optional<TeskUGCRaidMapRecordV1175> vaultMap(const std::string& id) const
    {
        // Reads the files themselves rather than the store's list, so flagships never show up
        // here.
        for (const auto& map : Vault::loadLocalVault(folder.path())) {
            if (map.id == id) {
                return map;
            }
        }
        return std::nullopt;
    }

    TemporaryFolder folder;
    std::shared_ptr<platform::CloudRecordStore> recordStore;
    std::shared_ptr<Store> store;
};

class TeskCloudKitUGCBrowserStoreV1175CloudTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_server = TemporaryPostgresServer::sharedWithoutRecords();
        if (m_server == nullptr) {
            GTEST_SKIP() << TemporaryPostgresServer::unavailableReason();
        }
        const std::string playerA = m_server->connectionStringAs(TemporaryPostgresServer::playerA);
        m_player = std::make_unique<Player>(playerA, m_mainActor);
        // A second connection as the same player, so its fetch, list and remove see only what the
        // server holds, not the store's state.
        m_reader = platform::makePostgresRecordStore(playerA);
    }

    bool waitForStatus(const Store& store, const std::string& text)
    {
        // The store's answers are posted to m_mainActor, so the wait has to run that actor;
        // otherwise the status could never change.
        return m_mainActor.runUntil([&] { return store.statusMessage.get() == text; },
                                    answerTimeout);
    }

    void publishAndWaitForSync(Player& player, const TeskUGCRaidMapRecordV1175& map)
    {
        player.store->publishRaidMap(map);
        // An ASSERT in a helper returns only from the helper, and the test goes on after a failed
        // sync.
        ASSERT_TRUE(waitForStatus(*player.store, syncedText(map)))
            << player.store->statusMessage.get();
    }

    // The cloud's copy of a map, read with a connection of the test's own.
    std::optional<platform::CloudRecord> cloudRecord(const std::string& id)
    {
        // std::get throws when the fetch answered with an error, which fails the test.
        return std::get<std::optional<platform::CloudRecord>>(
            awaitAnswer<platform::CloudFetchResult>([&](auto completion) {
                m_reader->fetch(std::string(Vault::recordType), id, std::move(completion));
            }));
    }

    // Every page of the list.
    std::vector<platform::CloudRecord> cloudRecords()
    {
        std::vector<platform::CloudRecord> records;
        std::optional<platform::CloudListPosition> after;
        // Follows page.next until the server gives no further position.
        do {
            platform::CloudRecordPage page = std::get<platform::CloudRecordPage>(
                awaitAnswer<platform::CloudListResult>([&](auto completion) {
                    m_reader->list(std::string(Vault::recordType), after, std::move(completion));
                }));
            records.insert(records.end(), page.records.begin(), page.records.end());
            after = std::move(page.next);
        } while (after);
        return records;
    }

    static TeskUGCRaidMapRecordV1175 payloadOf(const platform::CloudRecord& record)
    {
        // at throws if the record has no payload field.
        return TeskUGCRaidMapRecordV1175::fromJSON(
            platform::json::decode(record.fields.at("payloadJSON")));
    }

    TemporaryPostgresServer* m_server = nullptr;
    platform::MainActor m_mainActor;
    std::unique_ptr<Player> m_player;
    std::shared_ptr<platform::CloudRecordStore> m_reader;
};

TEST_F(TeskCloudKitUGCBrowserStoreV1175CloudTest, PublishedMapsAreSavedListedFetchedAndRemoved)
{
    const TeskUGCRaidMapRecordV1175 siege = localMap("siege", "Siege");
    const TeskUGCRaidMapRecordV1175 convoy = localMap("convoy", "Convoy");
    publishAndWaitForSync(*m_player, siege);
    publishAndWaitForSync(*m_player, convoy);

    const std::vector<platform::CloudRecord> records = cloudRecords();
    ASSERT_EQ(records.size(), 2u);
    // The server lists the later-published map first.
    EXPECT_EQ(records[0].recordName, "convoy");
    EXPECT_EQ(records[1].recordName, "siege");
    const std::optional<platform::CloudRecord> record = cloudRecord("siege");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->fields.at("mapID"), "siege");
    EXPECT_EQ(record->fields.at("author"), "TALLOWICK-HQ");
    EXPECT_EQ(payloadOf(*record), siege);
    // The vault copy was marked synced after the cloud save succeeded.
    EXPECT_TRUE(m_player->vaultMap("siege").value().syncedToCloudKit);

    // The reader connects as the publisher, so its removal succeeds.
    const auto removal = std::get<platform::CloudRemoveOutcome>(
        awaitAnswer<platform::CloudRemoveResult>([&](auto completion) {
            m_reader->remove(std::string(Vault::recordType), "siege", std::move(completion));
        }));
    EXPECT_EQ(removal, platform::CloudRemoveOutcome::removed);
    EXPECT_EQ(cloudRecord("siege"), std::nullopt);
    EXPECT_EQ(cloudRecords().size(), 1u);
}

TEST_F(TeskCloudKitUGCBrowserStoreV1175CloudTest, MapTextWithQuotesEmojiAndHindiRoundTrips)
{
    // Quotes, backslashes, an emoji with a joiner and Hindi; the id is a file name too.
    const std::string text = "O'Brien \"Siege\" \\ C:\\maps\\ "
                             "\xF0\x9F\xA7\x9F\xE2\x80\x8D\xE2\x99\x80\xEF\xB8\x8F "
                             "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6"
                             "\xE0\xA5\x80 \xE0\xA4\xA8\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB6"
                             "\xE0\xA4\xBE'; --";
    // The text is also the id. It holds no "/" and no zero byte, so it passes the vault's file
    // name check.
    TeskUGCRaidMapRecordV1175 map = localMap(text, text);
    map.authorCallsign = text;
    map.district = text;
    map.summary = text;
    map.placements.front().label = text;
    publishAndWaitForSync(*m_player, map);

    const std::optional<platform::CloudRecord> record = cloudRecord(text);
    ASSERT_TRUE(record.has_value());
    // Each metadata field arrives exactly as sent.
    for (const char* field : {"mapID", "title", "author", "district"}) {
        EXPECT_EQ(record->fields.at(field), text) << field;
    }
    EXPECT_EQ(payloadOf(*record), map);
    // The vault copy differs from what was published only by the flag.
    map.syncedToCloudKit = true;
    EXPECT_EQ(m_player->vaultMap(text), map);
}

TEST_F(TeskCloudKitUGCBrowserStoreV1175CloudTest, ServerGoingAwayMidSaveLosesNothingLocal)
{
    const TeskUGCRaidMapRecordV1175 first = localMap("siege", "Siege");
    publishAndWaitForSync(*m_player, first);
    TeskUGCRaidMapRecordV1175 edited = first;
    edited.summary = "Edited while the server went down.";

    // Holding the table makes the next save block. The test waits until that save is blocked, then
    // stops the server under it, so the cloud save fails mid-statement.
    auto lock = m_server->lockTable("tallowick_cloud_records");
    m_player->store->publishRaidMap(edited);
    ASSERT_TRUE(
        lock->waitForBlockedStatement("SELECT public.tallowick_save_record", answerTimeout));
    m_server->stopImmediately();
    lock.reset();

    EXPECT_TRUE(
        waitForStatus(*m_player->store, "Saved 'Siege' locally (CloudKit container pending)"))
        << m_player->store->statusMessage.get();
    // The edit stays in the vault with its flag unset, because the cloud save failed.
    EXPECT_EQ(m_player->vaultMap("siege"), edited);
    // The vault holds only this map and flagships are appended after it, so it is first.
    EXPECT_EQ(m_player->store->maps->front(), edited);

    m_server->start();
    // The cloud still has the first version; the failed save changed nothing there.
    EXPECT_EQ(payloadOf(cloudRecord("siege").value()), first);
    // Publishing again goes through on a new connection.
    publishAndWaitForSync(*m_player, edited);
    EXPECT_EQ(payloadOf(cloudRecord("siege").value()), edited);
}

TEST_F(TeskCloudKitUGCBrowserStoreV1175CloudTest, AnotherPlayerCannotReplaceThePublishersMap)
{
    const TeskUGCRaidMapRecordV1175 original = localMap("siege", "Original Siege");
    publishAndWaitForSync(*m_player, original);

    // Another login publishes under the same map id: that becomes its own record.
    Player intruder(m_server->connectionStringAs(TemporaryPostgresServer::playerB), m_mainActor);
    const TeskUGCRaidMapRecordV1175 defaced = localMap("siege", "Defaced");
    publishAndWaitForSync(intruder, defaced);
    // The intruder still reached the success status, yet the publisher's record is unchanged.
    EXPECT_EQ(payloadOf(cloudRecord("siege").value()), original);
    // The intruder's removal reports removed, but the publisher's record survives it.
    const auto removal = awaitAnswer<platform::CloudRemoveResult>([&](auto completion) {
        intruder.recordStore->remove(std::string(Vault::recordType), "siege",
                                     std::move(completion));
    });
    EXPECT_EQ(removal, platform::CloudRemoveResult(platform::CloudRemoveOutcome::removed));
    ASSERT_TRUE(cloudRecord("siege").has_value());
    EXPECT_EQ(payloadOf(*cloudRecord("siege")), original);

    // However often the others publish, the owner's next publication goes through.
    publishAndWaitForSync(intruder, defaced);
    TeskUGCRaidMapRecordV1175 edited = original;
    edited.title = "Original Siege, Second Cut";
    publishAndWaitForSync(*m_player, edited);
    EXPECT_EQ(payloadOf(cloudRecord("siege").value()), edited);
    // Version 2 counts only the publisher's two saves; the intruder's publications did not raise
    // it.
    EXPECT_EQ(cloudRecord("siege")->version, 2);
}

} // namespace
