/*
 * Exercises the map browser store, which merges vault and flagship maps, deploys one map's
 * placements live, and publishes maps to the local vault and then, when signed in, to a cloud
 * record store. The fixture builds every store over one temporary vault folder, a scripted cloud
 * that only queues saves, and a main actor that nothing drains unless a test asks. A publish
 * therefore stops after its vault write and first status. answer() later completes a queued save
 * from another thread and runs the main actor, and only then does the store set the vault flag and
 * its final status. Results are read from the store's observable values and by reloading the vault
 * from disk.
 */
#include "TallowickCreatorStudio/UserMaps/TeskCloudKitUGCBrowserStoreV1175.h"
#include "TallowickCreatorStudio/UserMaps/TeskUGCVaultStorageV1175.h"

#include "TemporaryFolder.h"

#include "platform/json/Json.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

using Store = TeskCloudKitUGCBrowserStoreV1175;
using Vault = TeskUGCVaultStorageV1175;

// A cloud database whose answers the test gives, from its own thread like a real one.
class ScriptedRecordStore final : public platform::CloudRecordStore {
public:
    // One queued save: the record exactly as the store built it and the completion the store waits
    // on. Both are kept so a test can inspect the record and answer it later.
    struct Save {
        platform::CloudRecord record;
        SaveCompletion completion;
    };

    bool isSignedIn() const override { return m_signedIn; }
    void save(platform::CloudRecord record, SaveCompletion completion) override
    {
        // Queuing instead of answering leaves the test in charge of when each save completes, in
        // what order and from which thread.
        saves.push_back({std::move(record), std::move(completion)});
    }
    // Publishing is expected to use only save, so any fetch, list or remove call marks the running
    // test as failed.
    void fetch(std::string, std::string, FetchCompletion) override { ADD_FAILURE() << "fetch"; }
    void list(std::string, std::optional<platform::CloudListPosition>, ListCompletion) override
    {
        ADD_FAILURE() << "list";
    }
    void remove(std::string, std::string, RemoveCompletion) override { ADD_FAILURE() << "remove"; }

    // Tests call this before making the store; until then the cloud reports signed out and
    // publishes stay local.
    void signIn() { m_signedIn = true; }

    // Pending saves in the order the store issued them; a test that makes several stores over one
    // fixture clears this list between them.
    std::vector<Save> saves;

private:
    bool m_signedIn = false;
};

// Starts from the third flagship so the map has real placements. It then gets its own id, title
// and creation time, and its synced flag is cleared, as for a map a player made that has not yet
// been sent.
TeskUGCRaidMapRecordV1175 localMap(std::string id, std::string title, std::string createdISO)
{
    TeskUGCRaidMapRecordV1175 map = Vault::flagshipRaidPacks()[2];
    map.id = std::move(id);
    map.title = std::move(title);
    map.syncedToCloudKit = false;
    map.createdISO = std::move(createdISO);
    return map;
}

std::vector<std::string> idsOf(const std::vector<TeskUGCRaidMapRecordV1175>& maps)
{
    std::vector<std::string> ids;
    for (const auto& map : maps) {
        ids.push_back(map.id);
    }
    return ids;
}

class TeskCloudKitUGCBrowserStoreV1175Test : public ::testing::Test {
protected:
    // Each call builds a fresh store over the same folder, so maps written to the vault beforehand
    // show up in its list.
    std::shared_ptr<Store> makeStore()
    {
        return Store::make(
            {.vaultDirectory = m_folder.path(), .recordStore = m_cloud, .mainActor = &m_mainActor});
    }

    // Every status text the store shows from now on.
    void recordStatusTexts(Store& store)
    {
        // The subscription is held in a member so it lasts as long as the fixture; it is declared
        // after the text list and so is torn down before it.
        m_statusSubscription = store.statusMessage.subscribe(
            [this](const std::string& text) { m_statusTexts.push_back(text); });
    }

    // Gives the oldest pending save its answer from another thread and lets the main actor
    // handle it.
    void answer(platform::CloudSaveResult result, std::size_t index = 0)
    {
        // Guards the index so that a missing save fails the test instead of reading past the end
        // of the queue.
        ASSERT_LT(index, m_cloud->saves.size());
        // Joining at once keeps the by-reference capture valid while the completion runs off the
        // main thread, as a real cloud's would.
        std::thread([&] { m_cloud->saves[index].completion(result); }).join();
        // The store hands its reaction to the main actor, so nothing changes in the store or the
        // vault until this drains it.
        m_mainActor.runUntilIdle();
    }

    // Reloads from disk instead of asking the store, so the check sees what persisted; if two
    // files hold one id, the loader's newest-first order decides which one is returned.
    std::optional<TeskUGCRaidMapRecordV1175> vaultMap(const std::string& id) const
    {
        for (const auto& map : Vault::loadLocalVault(m_folder.path())) {
            if (map.id == id) {
                return map;
            }
        }
        return std::nullopt;
    }

    TemporaryFolder m_folder;
    platform::MainActor m_mainActor;
    std::shared_ptr<ScriptedRecordStore> m_cloud = std::make_shared<ScriptedRecordStore>();
    std::vector<std::string> m_statusTexts;
    platform::Subscription m_statusSubscription;
};

// An empty vault lists the three flagships in pack order. A vault map with a flagship's id takes
// that flagship's place, and vault maps, newest first, come before the remaining flagships. The
// title check shows that the second entry is the vault copy.
TEST_F(TeskCloudKitUGCBrowserStoreV1175Test, ListsLocalMapsBeforeTheFlagshipsTheyDoNotHide)
{
    const auto empty = makeStore();
    EXPECT_EQ(idsOf(empty->maps), (std::vector<std::string>{"flagship_6th_ave_mercy_siege",
                                                            "flagship_coned_blackout_gauntlet",
                                                            "flagship_squall_killbox"}));
    EXPECT_EQ(empty->statusMessage.get(), "Flagship + Local Vault Ready");

    Vault::saveLocally(localMap("flagship_squall_killbox", "Mine", "2026-01-01T00:00:00Z"),
                       m_folder.path());
    Vault::saveLocally(localMap("night_shift", "Night", "2026-01-02T00:00:00Z"), m_folder.path());
    const auto store = makeStore();
    EXPECT_EQ(idsOf(store->maps),
              (std::vector<std::string>{"night_shift", "flagship_squall_killbox",
                                        "flagship_6th_ave_mercy_siege",
                                        "flagship_coned_blackout_gauntlet"}));
    EXPECT_EQ(store->maps->at(1).title, "Mine");
}

// Clearing, even with nothing deployed, and deploying each publish the id, then the placements,
// then the status, one change apiece. objectWillChange fires once per change, so three calls of
// three changes each give nine.
TEST_F(TeskCloudKitUGCBrowserStoreV1175Test, DeployAndClearMakeThreeChangesInOrder)
{
    const auto store = makeStore();
    std::vector<std::string> changes;
    const platform::Subscription subscriptions[] = {
        store->activeDeployedMapID.subscribe([&](const auto&) { changes.push_back("id"); }),
        store->activePlacements.subscribe([&](const auto&) { changes.push_back("props"); }),
        store->statusMessage.subscribe([&](const auto&) { changes.push_back("status"); }),
    };
    int willChange = 0;
    const platform::Subscription counting = store->objectWillChange.connect([&] { ++willChange; });
    const std::vector<std::string> threeChanges = {"id", "props", "status"};

    store->clearDeployedMap();
    EXPECT_EQ(changes, threeChanges);
    EXPECT_EQ(store->statusMessage.get(), "Cleared custom UGC props");

    changes.clear();
    // The second flagship has three placements, which the status reports as three live props.
    store->deployMapLive(Vault::flagshipRaidPacks()[1]);
    EXPECT_EQ(changes, threeChanges);
    EXPECT_EQ(store->activeDeployedMapID.get(), "flagship_coned_blackout_gauntlet");
    EXPECT_EQ(store->activePlacements->size(), 3u);
    EXPECT_EQ(store->statusMessage.get(),
              "Deployed 'ConEd Blackout Convoy Gauntlet' (3 live props on 6th Ave)");

    store->clearDeployedMap();
    EXPECT_EQ(store->activeDeployedMapID.get(), std::nullopt);
    EXPECT_TRUE(store->activePlacements->empty());
    EXPECT_EQ(willChange, 9);
}

// Signed out, a publish writes the map unchanged to the vault and puts it first in the list. It
// shows two statuses in order, the syncing text and then the local publish text, and makes no
// cloud save.
TEST_F(TeskCloudKitUGCBrowserStoreV1175Test, PublishingSignedOutStaysInTheVault)
{
    const auto store = makeStore();
    recordStatusTexts(*store);
    const TeskUGCRaidMapRecordV1175 map =
        localMap("night_shift", "Night Shift", "2026-01-02T00:00:00Z");
    store->publishRaidMap(map);

    EXPECT_EQ(m_statusTexts,
              (std::vector<std::string>{
                  "Saved 'Night Shift' to Vault \u00B7 Syncing CloudKit\u2026",
                  "Published 'Night Shift' to Local Tesk Vault (Ready for Sootmire)"}));
    EXPECT_EQ(vaultMap("night_shift"), map);
    EXPECT_EQ(store->maps->front(), map);
    EXPECT_TRUE(m_cloud->saves.empty());
}

// The vault refuses an id that is not a single file name. The status carries the reason but not
// the folder path and the list stays as it was. No record reaches the cloud although the user is
// signed in, so the vault write comes before any cloud send.
TEST_F(TeskCloudKitUGCBrowserStoreV1175Test, RefusedIDIsASaveErrorThatChangesNothing)
{
    m_cloud->signIn();
    const auto store = makeStore();
    const std::vector<std::string> before = idsOf(store->maps);
    store->publishRaidMap(localMap("../escape", "Escape", "2026-01-02T00:00:00Z"));

    EXPECT_TRUE(store->statusMessage->starts_with("Save error: ")) << store->statusMessage.get();
    EXPECT_NE(store->statusMessage->find("not a single file name"), std::string::npos);
    EXPECT_EQ(store->statusMessage->find(m_folder.path().string()), std::string::npos)
        << store->statusMessage.get();
    EXPECT_EQ(idsOf(store->maps), before);
    EXPECT_TRUE(m_cloud->saves.empty());
}

// After a failed vault write the status keeps some reason text after its prefix, but neither the
// blocking file's name nor any path separator.
TEST_F(TeskCloudKitUGCBrowserStoreV1175Test, SaveErrorsNameNoFileSystemPath)
{
    // A vault folder that cannot be made, as a file stands where one of its folders would go.
    const std::filesystem::path blocker = m_folder.path() / "home-of-player";
    // A file at this spot makes creating the vault's nested folders fail.
    std::ofstream(blocker) << "not a folder";
    const auto store = Store::make({.vaultDirectory = blocker / "TallowickTesk" / "UGCBlueprints",
                                    .recordStore = m_cloud,
                                    .mainActor = &m_mainActor});
    store->publishRaidMap(localMap("night_shift", "Night Shift", "2026-01-02T00:00:00Z"));

    const std::string& status = store->statusMessage.get();
    EXPECT_TRUE(status.starts_with("Save error: ")) << status;
    EXPECT_GT(status.size(), std::string("Save error: ").size());
    EXPECT_EQ(status.find("home-of-player"), std::string::npos) << status;
    EXPECT_EQ(status.find('/'), std::string::npos) << status;
}

// Signed in, the status stays at the syncing text until the cloud answers. The one record sent has
// a fixed type, the map id as its name, a zero modification time and exactly five fields. One
// field is the whole map as JSON, which decodes back to the unsynced map.
TEST_F(TeskCloudKitUGCBrowserStoreV1175Test, PublishingSignedInSendsOneRecordNamedByTheMap)
{
    m_cloud->signIn();
    const auto store = makeStore();
    const TeskUGCRaidMapRecordV1175 map =
        localMap("night_shift", "Night Shift", "2026-01-02T00:00:00Z");
    store->publishRaidMap(map);
    EXPECT_EQ(store->statusMessage.get(),
              "Saved 'Night Shift' to Vault \u00B7 Syncing CloudKit\u2026");

    ASSERT_EQ(m_cloud->saves.size(), 1u);
    const platform::CloudRecord& record = m_cloud->saves[0].record;
    EXPECT_EQ(record.recordType, "TeskUGCStageBlueprint");
    EXPECT_EQ(record.recordName, "night_shift");
    EXPECT_EQ(record.modifiedMicroseconds, 0);
    EXPECT_EQ(record.fields.at("mapID"), "night_shift");
    EXPECT_EQ(record.fields.at("title"), "Night Shift");
    EXPECT_EQ(record.fields.at("author"), map.authorCallsign);
    EXPECT_EQ(record.fields.at("district"), map.district);
    EXPECT_EQ(TeskUGCRaidMapRecordV1175::fromJSON(
                  platform::json::decode(record.fields.at("payloadJSON"))),
              map);
    EXPECT_EQ(record.fields.size(), 5u);
}

TEST_F(TeskCloudKitUGCBrowserStoreV1175Test, CloudAnswerDecidesTheStatusAndTheVaultFlag)
{
    // Each case pairs a cloud answer with the status and the vault flag it should lead to.
    struct Case {
        platform::CloudSaveResult answer;
        std::string status;
        bool synced;
    };
    // A successful save sets the flag in both the vault and the list. A cloud error keeps the map
    // saved locally with the flag still false.
    const Case cases[] = {
        {platform::CloudSaveOutcome::saved, "Synced 'Night Shift' live to CloudKit Public Vault!",
         true},
        {platform::CloudError{"The cloud database cannot be reached"},
         "Saved 'Night Shift' locally (CloudKit container pending)", false},
    };
    m_cloud->signIn();
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.status);
        // Both cases share one fixture cloud, so the previous case's save is dropped and the next
        // answer goes to this store's save at index zero.
        m_cloud->saves.clear();
        const auto store = makeStore();
        const TeskUGCRaidMapRecordV1175 map =
            localMap("night_shift", "Night Shift", "2026-01-02T00:00:00Z");
        store->publishRaidMap(map);
        answer(entry.answer);

        EXPECT_EQ(store->statusMessage.get(), entry.status);
        TeskUGCRaidMapRecordV1175 expected = map;
        expected.syncedToCloudKit = entry.synced;
        EXPECT_EQ(vaultMap("night_shift"), expected);
        EXPECT_EQ(store->maps->front(), expected);
    }
}

// Two publishes of one id are both pending, and their answers come in either order. Whichever
// arrives last, the vault ends up holding the newer content with the flag set, so an answer for
// the older copy never writes that copy back.
TEST_F(TeskCloudKitUGCBrowserStoreV1175Test, LateAnswerForAnOlderCopyLeavesTheNewerMapAlone)
{
    m_cloud->signIn();
    for (const bool olderAnswersFirst : {true, false}) {
        SCOPED_TRACE(olderAnswersFirst);
        m_cloud->saves.clear();
        const auto store = makeStore();
        const TeskUGCRaidMapRecordV1175 older =
            localMap("edited", "First Cut", "2026-01-02T00:00:00Z");
        TeskUGCRaidMapRecordV1175 newer = older;
        newer.title = "Second Cut";
        // Dropping a placement makes the two copies differ in more than the title.
        newer.placements.pop_back();
        store->publishRaidMap(older);
        store->publishRaidMap(newer);

        answer(platform::CloudSaveOutcome::saved, olderAnswersFirst ? 0 : 1);
        answer(platform::CloudSaveOutcome::saved, olderAnswersFirst ? 1 : 0);

        newer.syncedToCloudKit = true;
        EXPECT_EQ(vaultMap("edited"), newer);
    }
}

// The cloud save succeeds but the flagged copy cannot be written. The status then reports the
// publish together with the write failure and no success text, and the vault keeps the unflagged
// map.
TEST_F(TeskCloudKitUGCBrowserStoreV1175Test, FlagThatCannotBeSavedIsNotReportedAsSynced)
{
    m_cloud->signIn();
    const auto store = makeStore();
    const TeskUGCRaidMapRecordV1175 map =
        localMap("night_shift", "Night Shift", "2026-01-02T00:00:00Z");
    store->publishRaidMap(map);

    // Files may not grow past a few bytes, so the flagged copy cannot be written, not even by
    // root; the signal that would end the process is ignored for the while.
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // With the signal ignored, an oversized write fails with an error the store can see instead of
    // ending the process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = previous;
    // Sixteen bytes is less than any encoded map, so the vault write fails once the answer
    // arrives.
    tiny.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    answer(platform::CloudSaveOutcome::saved);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_TRUE(store->statusMessage->starts_with(
        "Published 'Night Shift' to CloudKit, but the vault could not mark it: "))
        << store->statusMessage.get();
    EXPECT_EQ(store->statusMessage->find("Synced"), std::string::npos);
    EXPECT_EQ(vaultMap("night_shift"), map);
}

// The only store is released while its save is pending, and the answer that comes afterwards still
// sets the flag in the vault file.
TEST_F(TeskCloudKitUGCBrowserStoreV1175Test, AnswerAfterTheStoreIsGoneStillMarksTheVault)
{
    m_cloud->signIn();
    auto store = makeStore();
    TeskUGCRaidMapRecordV1175 map = localMap("night_shift", "Night Shift", "2026-01-02T00:00:00Z");
    store->publishRaidMap(map);
    const std::weak_ptr<Store> weakStore = store;
    store.reset();
    EXPECT_TRUE(weakStore.expired()) << "a pending save does not keep the store alive";

    answer(platform::CloudSaveOutcome::saved);
    map.syncedToCloudKit = true;
    EXPECT_EQ(vaultMap("night_shift"), map);
}

} // namespace
