/*
 * The map browser store. reloadAll merges the vault's maps with the flagships the vault lacks and
 * publishes the list. Deploying or clearing sets the live map id, its props and the status.
 * publishRaidMap writes the vault first and reloads, then, when signed in, hands a cloud record to
 * the record store. The store's answer is posted to the main actor and handled by finishCloudSave,
 * which marks the vault copy synced only if that copy is unchanged. The pending callback reaches
 * the store only through a weak pointer, so a store released meanwhile gets no status.
 */
#include "TallowickCreatorStudio/UserMaps/TeskCloudKitUGCBrowserStoreV1175.h"

#include "TallowickCreatorStudio/UserMaps/TeskUGCVaultStorageV1175.h"

#include "MapFileReading.h"

#include "platform/json/Json.h"

#include <algorithm>

namespace fs = std::filesystem;

using Store = TeskCloudKitUGCBrowserStoreV1175;

namespace {

// The title is put in quotes as it stands, with no escaping, so a title that holds a quote is
// shown with it.
std::string quotedTitle(const TeskUGCRaidMapRecordV1175& map)
{
    return "'" + map.title + "'";
}

// Whether the vault still holds the map as it was published, apart from its cloud flag. A map
// saved again since then is newer than the cloud copy and must not be overwritten.
bool vaultStillHolds(const TeskUGCRaidMapRecordV1175& published,
                     const std::optional<fs::path>& vaultDirectory)
{
    const fs::path folder =
        vaultDirectory ? *vaultDirectory : TeskUGCVaultStorageV1175::localVaultDirectory();
    // Read under the same size bound and link refusal as the vault loader; a missing or refused
    // file counts as not holding the map.
    const std::optional<std::string> text = usermaps::readRegularFile(
        folder / (published.id + ".json"), TeskUGCVaultStorageV1175::maximumMapFileBytes);
    if (!text) {
        return false;
    }
    try {
        TeskUGCRaidMapRecordV1175 current =
            TeskUGCRaidMapRecordV1175::fromJSON(platform::json::decode(*text));
        // Copying the published flag over makes the comparison ignore only that field. A vault
        // copy that an earlier sync already marked true still matches a publish that carried
        // false.
        current.syncedToCloudKit = published.syncedToCloudKit;
        // Any other difference, such as a summary edited and saved again while the cloud save was
        // pending, gives false, so that newer edit is not overwritten.
        return current == published;
    } catch (const platform::json::DecodingError&) {
        return false;
    }
}

// What went wrong, without the file system paths a file system error names: on a player's
// machine they hold the home folder.
std::string describeSaveError(const std::exception& error)
{
    // Removes each " [path]" that names path1 or path2, then the "filesystem error: " prefix. For
    // example, "filesystem error: cannot create directories: Permission denied [<folder>]" becomes
    // "cannot create directories: Permission denied".
    std::string text = error.what();
    if (const auto* fileError = dynamic_cast<const fs::filesystem_error*>(&error)) {
        for (const fs::path* path : {&fileError->path1(), &fileError->path2()}) {
            const std::string shown = " [" + path->string() + "]";
            // The search starts over after each erase, so a path named twice is removed both
            // times. An empty path is skipped, so a literal " []" in the message stays.
            for (std::size_t at = text.find(shown); !path->empty() && at != std::string::npos;
                 at = text.find(shown)) {
                text.erase(at, shown.size());
            }
        }
        // Only file system errors lose the prefix; any other exception's text is passed through
        // whole.
        constexpr std::string_view prefix = "filesystem error: ";
        if (text.starts_with(prefix)) {
            text.erase(0, prefix.size());
        }
    }
    return text;
}

} // namespace

Store& Store::shared()
{
    // The static is built once, on the first call, and lives until the program ends. Its
    // shared_ptr owner is what lets publishRaidMap take weak_from_this.
    static const std::shared_ptr<Store> store =
        make({.vaultDirectory = std::nullopt,
              .recordStore = platform::openConfiguredRecordStore(),
              .mainActor = &platform::MainActor::shared()});
    return *store;
}

// The token is private, so this is the only way to build a store, and every store is owned by a
// shared_ptr from the start.
std::shared_ptr<Store> Store::make(Dependencies dependencies)
{
    return std::make_shared<Store>(ConstructionToken{}, std::move(dependencies));
}

Store::TeskCloudKitUGCBrowserStoreV1175(ConstructionToken, Dependencies dependencies)
    : m_dependencies(std::move(dependencies))
{
    // Fills maps before any observer can read the store.
    reloadAll();
}

void Store::reloadAll()
{
    std::vector<TeskUGCRaidMapRecordV1175> list =
        TeskUGCVaultStorageV1175::loadLocalVault(m_dependencies.vaultDirectory);
    for (TeskUGCRaidMapRecordV1175& flagship : TeskUGCVaultStorageV1175::flagshipRaidPacks()) {
        // Matched by id only: a vault map with a flagship's id, edited or not, replaces the
        // built-in one.
        const bool present = std::any_of(list.begin(), list.end(),
                                         [&](const auto& map) { return map.id == flagship.id; });
        if (!present) {
            // Missing flagships go after the vault's newest-first maps, in their fixed order; they
            // are not sorted in by their fresh stamps.
            list.push_back(std::move(flagship));
        }
    }
    maps = std::move(list);
}

void Store::deployMapLive(const TeskUGCRaidMapRecordV1175& map)
{
    activeDeployedMapID = map.id;
    activePlacements = map.placements;
    // For example, a map with 4 placements gives "Deployed '<title>' (4 live props on 6th Ave)".
    // Neither the vault nor maps change.
    statusMessage = "Deployed " + quotedTitle(map) + " (" + std::to_string(map.placements.size()) +
                    " live props on 6th Ave)";
}

void Store::clearDeployedMap()
{
    // Only the live state is reset; maps and the vault stay as they are.
    activeDeployedMapID = std::nullopt;
    activePlacements = {};
    statusMessage = "Cleared custom UGC props";
}

platform::CloudRecord Store::cloudRecord(const TeskUGCRaidMapRecordV1175& map)
{
    // The record name is the map id, so publishing the same id again addresses the same record.
    // The owner, version and modification time are left empty for the database to fill.
    platform::CloudRecord record{.recordType = std::string(TeskUGCVaultStorageV1175::recordType),
                                 .recordName = map.id,
                                 .fields = {{"mapID", map.id},
                                            {"title", map.title},
                                            {"author", map.authorCallsign},
                                            {"district", map.district}},
                                 .owner = {},
                                 .version = 0,
                                 .modifiedMicroseconds = 0};
    try {
        // The payload is the whole map as passed to the publish, including its syncedToCloudKit
        // value at that moment.
        record.fields["payloadJSON"] = platform::json::encodeCompact(map.toJSON());
    } catch (const platform::json::EncodingError&) {
        // The record goes without its payload, as the other fields still describe the map.
    }
    // Through publishRaidMap a record never lacks its payload: saveLocally encodes the same JSON
    // first and throws on a NaN, which ends the publish before this is called.
    return record;
}

void Store::publishRaidMap(const TeskUGCRaidMapRecordV1175& map)
{
    try {
        // The vault comes first. If that save fails, nothing goes to the cloud, and the status
        // shows the error without its paths.
        TeskUGCVaultStorageV1175::saveLocally(map, m_dependencies.vaultDirectory);
    } catch (const std::exception& error) {
        statusMessage = "Save error: " + describeSaveError(error);
        return;
    }
    // The new or changed map shows in maps before any cloud answer arrives.
    reloadAll();
    statusMessage = "Saved " + quotedTitle(map) + " to Vault \u00B7 Syncing CloudKit\u2026";
    // Checked on every publish. When signed out, the map stays in the vault with the flag it was
    // passed with.
    if (!m_dependencies.recordStore->isSignedIn()) {
        statusMessage =
            "Published " + quotedTitle(map) + " to Local Tesk Vault (Ready for Sootmire)";
        return;
    }
    // The answer comes on a thread of the record store; the store is held weakly so that a
    // pending save does not keep it alive, the map and the main actor strongly.
    platform::MainActor* mainActor = m_dependencies.mainActor;
    m_dependencies.recordStore->save(
        cloudRecord(map),
        [weakStore = weak_from_this(), map, vaultDirectory = m_dependencies.vaultDirectory,
         mainActor](platform::CloudSaveResult result) {
            // finishCloudSave writes Published fields and reloads, so it runs on the main actor
            // rather than on the record store's thread.
            mainActor->post([weakStore, map, vaultDirectory, result = std::move(result)] {
                finishCloudSave(weakStore, map, vaultDirectory, result);
            });
        });
}

void Store::finishCloudSave(const std::weak_ptr<Store>& weakStore,
                            const TeskUGCRaidMapRecordV1175& map,
                            const std::optional<fs::path>& vaultDirectory,
                            const platform::CloudSaveResult& result)
{
    // On any cloud error the vault keeps the map unmarked and the status says it was saved only
    // locally; if the store is gone, nothing is shown.
    if (std::holds_alternative<platform::CloudError>(result)) {
        if (const auto store = weakStore.lock()) {
            store->statusMessage =
                "Saved " + quotedTitle(map) + " locally (CloudKit container pending)";
        }
        return;
    }
    std::optional<std::string> markError;
    // The vault is marked before the store is looked up, so the flag is written even when the
    // store has already been released.
    if (vaultStillHolds(map, vaultDirectory)) {
        // Written whole again with only the flag changed. createdISO stays the same, so the map
        // keeps its place in the newest-first order.
        TeskUGCRaidMapRecordV1175 synced = map;
        synced.syncedToCloudKit = true;
        try {
            TeskUGCVaultStorageV1175::saveLocally(synced, vaultDirectory);
        } catch (const std::exception& error) {
            markError = describeSaveError(error);
        }
    }
    const auto store = weakStore.lock();
    if (!store) {
        return;
    }
    // The reload lets the list show the synced flag that was just written.
    store->reloadAll();
    if (markError) {
        store->statusMessage = "Published " + quotedTitle(map) +
                               " to CloudKit, but the vault could not mark it: " + *markError;
        return;
    }
    store->statusMessage = "Synced " + quotedTitle(map) + " live to CloudKit Public Vault!";
}
