#pragma once

// A co-op manager that has not opened a lobby and a map store on an empty vault of its own,
// signed out of the cloud, both on the test's main actor.

#include "TallowickCreatorStudio/CoopVoice/TeskLiveMultipeerCoopManagerV1170.h"
#include "TallowickCreatorStudio/UserMaps/TeskCloudKitUGCBrowserStoreV1175.h"

#include "TemporaryFolder.h"

#include "platform/cloud/CloudRecordStore.h"
#include "platform/core/Clock.h"
#include "platform/core/MainActor.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewLayout.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

// The names of the symbols a layout shows, each checked to be one the view layer draws: an
// unknown name leaves its place blank.
inline std::set<std::string> drawnSymbols(const platform::ui::ViewLayout& layout)
{
    std::set<std::string> names;
    for (const platform::ui::LayoutElement& element : layout.elements()) {
        if (element.kind == platform::ui::ElementKind::symbol) {
            EXPECT_TRUE(platform::ui::isKnownSymbol(element.content)) << element.content;
            names.insert(element.content);
        }
    }
    return names;
}

class CoopSheetFixture : public ::testing::Test {
protected:
    std::unique_ptr<TeskLiveMultipeerCoopManagerV1170>
    makeManager(std::optional<std::string> gameCenterName = std::nullopt)
    {
        platform::peers::NearbyConfiguration network;
        network.interfaceAddress = "127.0.0.1";
        return std::make_unique<TeskLiveMultipeerCoopManagerV1170>(
            TeskLiveMultipeerCoopManagerV1170::Dependencies{
                m_actor, platform::SteadyClock::shared(), network, "Ada", gameCenterName});
    }

    std::shared_ptr<TeskCloudKitUGCBrowserStoreV1175> makeStore()
    {
        return TeskCloudKitUGCBrowserStoreV1175::make(
            {.vaultDirectory = m_vault.path(),
             .recordStore = platform::makeSignedOutRecordStore(),
             .mainActor = &m_actor});
    }

    platform::MainActor m_actor;
    TemporaryFolder m_vault;
};
