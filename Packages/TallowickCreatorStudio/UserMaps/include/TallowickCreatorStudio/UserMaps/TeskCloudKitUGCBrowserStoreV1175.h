#pragma once

// The observable store behind the community raid-map tab: the maps to browse (the local vault
// plus each flagship map it lacks), the map deployed live with its props, and a status line.
// Publishing saves a map to the vault and, when an account is signed in, to the cloud
// database, one record per map id. Nothing is ever fetched back from the cloud.

#include "TallowickCreatorStudio/UserMaps/TeskUGCRaidMapRecordV1175.h"

#include "platform/cloud/CloudRecordStore.h"
#include "platform/core/MainActor.h"
#include "platform/core/Published.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TeskCloudKitUGCBrowserStoreV1175
    : public platform::ObservableObject,
      public std::enable_shared_from_this<TeskCloudKitUGCBrowserStoreV1175> {
    struct ConstructionToken {};

public:
    struct Dependencies {
        // The vault folder; the default one when absent.
        std::optional<std::filesystem::path> vaultDirectory;
        std::shared_ptr<platform::CloudRecordStore> recordStore;
        // Where cloud answers are handled.
        platform::MainActor* mainActor = nullptr;
    };

    // The process's store, on the default vault and the configured cloud database (read at
    // first use), answering on the shared main actor.
    static TeskCloudKitUGCBrowserStoreV1175& shared();
    static std::shared_ptr<TeskCloudKitUGCBrowserStoreV1175> make(Dependencies dependencies);

    TeskCloudKitUGCBrowserStoreV1175(ConstructionToken, Dependencies dependencies);

    platform::Published<std::vector<TeskUGCRaidMapRecordV1175>> maps{*this, {}};
    platform::Published<std::optional<std::string>> activeDeployedMapID{*this, std::nullopt};
    platform::Published<std::vector<TeskUGCPropPlacementV1175>> activePlacements{*this, {}};
    platform::Published<std::string> statusMessage{*this, "Flagship + Local Vault Ready"};

    // All on the main actor.
    void reloadAll();
    void deployMapLive(const TeskUGCRaidMapRecordV1175& map);
    void clearDeployedMap();
    void publishRaidMap(const TeskUGCRaidMapRecordV1175& map);

    // The cloud record of a map: named by the map's id, with the fields mapID, title, author,
    // district and payloadJSON (the whole map as compact JSON). The database makes it the
    // publisher's own and decides which of two saves is newer, so it carries no clock.
    static platform::CloudRecord cloudRecord(const TeskUGCRaidMapRecordV1175& map);

private:
    static void finishCloudSave(const std::weak_ptr<TeskCloudKitUGCBrowserStoreV1175>& weakStore,
                                const TeskUGCRaidMapRecordV1175& map,
                                const std::optional<std::filesystem::path>& vaultDirectory,
                                const platform::CloudSaveResult& result);

    Dependencies m_dependencies;
};
