/*
 * Tests the model on its own: the static helpers with fixed inputs, and make over a fixture
 * manager and store whose observable values the tests change between snapshots. Each expectation
 * reads a fresh model, since a model never follows later changes. The map cases run through the
 * store's deploy, clear and reload paths to check the live card, the Clear button and the cloud
 * badge.
 */
#include "engine/ui/coop/CoopAndMapSheetModel.h"

#include "CoopSheetFixture.h"

#include "TallowickCreatorStudio/UserMaps/TeskUGCVaultStorageV1175.h"

#include <vector>

namespace {

using Model = CoopAndMapSheetModel;
using platform::ui::Colors;

// The header counts the local player plus each avatar, capped at four seats.
TEST(CoopSheetModel, TheSquadHeaderCountsTheLocalPlayerAndEveryAvatarUpToTheFour)
{
    EXPECT_EQ(Model::squadHeaderText(0), "ACTIVE SQUADMATES (1/4)");
    EXPECT_EQ(Model::squadHeaderText(2), "ACTIVE SQUADMATES (3/4)");
    EXPECT_EQ(Model::squadHeaderText(3), "ACTIVE SQUADMATES (4/4)");
    // Three peers and the two convoy bots fill the squad; they do not overfill it.
    EXPECT_EQ(Model::squadHeaderText(5), "ACTIVE SQUADMATES (4/4)");
}

TEST(CoopSheetModel, SquadRowsShowWhereEachAvatarIsAndWhetherItCarriesTheCore)
{
    struct RowCase {
        bool indoors;
        std::int64_t seat;
        bool carrying;
        const char* wantedPlace;
        const char* wantedSymbol;
        platform::ui::Color wantedColor;
    };
    // The cases cover indoors with a seat and without one, no seat (-1), a positive seat and seat
    // 0, with the carrying flag varied on its own.
    const std::vector<RowCase> cases = {
        {true, 2, false, "MERCY LOBBY", "person.fill", CoopSheetColors::orange},
        {true, -1, true, "MERCY LOBBY", "bolt.circle.fill", CoopSheetColors::cyan},
        {false, -1, false, "6TH AVE", "person.fill", CoopSheetColors::orange},
        {false, 2, false, "WARTHOG SEAT 2", "person.fill", CoopSheetColors::orange},
        {false, 0, true, "WARTHOG SEAT 0", "bolt.circle.fill", CoopSheetColors::cyan},
    };
    for (const RowCase& row : cases) {
        TeskRemoteCoopAvatarV1170 avatar;
        avatar.id = "peer-1";
        avatar.callsign = "ORSKA";
        avatar.isIndoorsMercy = row.indoors;
        avatar.inWarthogSeat = row.seat;
        avatar.carryingConEdCore = row.carrying;
        const SquadRowModel model = Model::squadRow(avatar);
        // The seat is streamed so a failing case shows which row it was.
        EXPECT_EQ(model.placeText, row.wantedPlace) << row.seat;
        EXPECT_EQ(model.symbol, row.wantedSymbol);
        EXPECT_EQ(model.symbolColor, row.wantedColor);
        EXPECT_EQ(model.id, "peer-1");
        EXPECT_EQ(model.callsign, "ORSKA");
    }
}

class CoopSheetModelFromState : public CoopSheetFixture {};

// A fresh manager has no session and the microphone off; the test then sets the observable values
// directly and rebuilds to see the model follow.
TEST_F(CoopSheetModelFromState, TheLobbyCardAndVoiceCardFollowTheManager)
{
    const auto coop = makeManager();
    const auto ugc = makeStore();
    Model model = Model::make(*coop, *ugc);
    EXPECT_EQ(model.hostButtonTitle, "Host / Join Room");
    EXPECT_EQ(model.hostButtonTint, CoopSheetColors::cyan);
    EXPECT_EQ(model.microphoneSymbol, "mic.slash.fill");
    EXPECT_EQ(model.microphoneColor, Colors::primary);
    EXPECT_EQ(model.localName, "You (Squad Leader)");
    EXPECT_EQ(model.coopStatus, coop->statusText.get());

    coop->isSessionActive = true;
    coop->isVoiceMicEnabled = true;
    model = Model::make(*coop, *ugc);
    EXPECT_EQ(model.hostButtonTitle, "Stop Lobby");
    EXPECT_EQ(model.hostButtonTint, CoopSheetColors::red);
    EXPECT_TRUE(model.isMicrophoneOn);
    EXPECT_EQ(model.microphoneSymbol, "mic.fill");
    EXPECT_EQ(model.microphoneColor, Colors::green);

    // A player name given to the manager replaces the fallback local name.
    EXPECT_EQ(Model::make(*makeManager("Captain Ada"), *ugc).localName, "Captain Ada");
}

TEST_F(CoopSheetModelFromState, TheConvoyBotsJoinTheSquadInOrder)
{
    const auto coop = makeManager();
    const auto ugc = makeStore();
    EXPECT_EQ(Model::make(*coop, *ugc).squadHeader, "ACTIVE SQUADMATES (1/4)");
    // The toggle adds two bot avatars, so the header reads 2 + 1 = 3 of 4.
    coop->toggleSoloConvoyBotPreview();
    const Model model = Model::make(*coop, *ugc);
    EXPECT_EQ(model.squadHeader, "ACTIVE SQUADMATES (3/4)");
    ASSERT_EQ(model.squad.size(), 2u);
    for (std::size_t index = 0; index < 2; ++index) {
        // Each row equals squadRow of the avatar at the same index, which shows the manager's
        // order is kept.
        EXPECT_EQ(model.squad[index], Model::squadRow(coop->remoteAvatars.get()[index]));
    }
}

TEST_F(CoopSheetModelFromState, MapCardsShowWhichMapIsLiveAndWhichAreInTheCloud)
{
    const auto coop = makeManager();
    const auto ugc = makeStore();
    // Builds a new model on every call, so it reflects the store at the moment it is called.
    const auto deployTitles = [&] {
        std::vector<std::string> titles;
        for (const MapCardModel& card : Model::make(*coop, *ugc).cards) {
            titles.push_back(card.deployTitle);
        }
        return titles;
    };
    Model model = Model::make(*coop, *ugc);
    // An empty vault still lists three flagship maps.
    ASSERT_EQ(model.cards.size(), 3u) << "an empty vault lists the flagship maps";
    EXPECT_FALSE(model.showsClearButton);
    for (const MapCardModel& card : model.cards) {
        EXPECT_EQ(card.deployTitle, "Deploy Live on 6th Ave");
        EXPECT_EQ(card.deployTint, CoopSheetColors::orange);
        EXPECT_TRUE(card.showsCloudBadge);
    }
    // The byline is district, author and the count of placements, here 3.
    EXPECT_EQ(model.cards[1].byline, "6th Ave Power Corridor · by VAREK-M6 · 3 tactical props");
    EXPECT_EQ(model.cards[1].likes, "289");
    EXPECT_EQ(model.cards[1].title, "ConEd Blackout Convoy Gauntlet");

    // Deploying the second map marks only index 1 as active.
    ugc->deployMapLive(ugc->maps.get()[1]);
    model = Model::make(*coop, *ugc);
    EXPECT_TRUE(model.showsClearButton);
    EXPECT_EQ(deployTitles(),
              (std::vector<std::string>{"Deploy Live on 6th Ave", "Active on 6th Ave ✓",
                                        "Deploy Live on 6th Ave"}));
    EXPECT_EQ(model.cards[1].deployTint, Colors::green);
    EXPECT_EQ(model.mapStatus,
              "Deployed 'ConEd Blackout Convoy Gauntlet' (3 live props on 6th Ave)");

    // After clearing, no card is active and the Clear button disappears again.
    ugc->clearDeployedMap();
    model = Model::make(*coop, *ugc);
    EXPECT_FALSE(model.showsClearButton);
    EXPECT_EQ(deployTitles(), std::vector<std::string>(3, "Deploy Live on 6th Ave"));

    // A copy of a flagship map with a new id, saved only locally and given a later creation time,
    // is expected to list first after reloadAll, making four cards.
    TeskUGCRaidMapRecordV1175 local = TeskUGCVaultStorageV1175::flagshipRaidPacks()[0];
    local.id = "local_map";
    local.syncedToCloudKit = false;
    local.createdISO = "2099-01-01T00:00:00Z";
    TeskUGCVaultStorageV1175::saveLocally(local, m_vault.path());
    ugc->reloadAll();
    model = Model::make(*coop, *ugc);
    ASSERT_EQ(model.cards.size(), 4u);
    EXPECT_EQ(model.cards[0].id, "local_map");
    // Not synced to the cloud, so this card carries no badge.
    EXPECT_FALSE(model.cards[0].showsCloudBadge) << "a map saved only locally has no badge";
}

} // namespace
