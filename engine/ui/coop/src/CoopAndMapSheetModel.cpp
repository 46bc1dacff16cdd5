/*
 * Turns the co-op manager's and the map store's current observable values into plain display
 * values for the sheet: titles, tints, symbol names and texts. make reads each value when it is
 * called, so a model is a snapshot, and the sheet builds a fresh one on every body(). Squad rows
 * and map cards keep the order of the manager's avatars and the store's maps, which lets the sheet
 * pair each card with its record by index. The helpers take only their inputs, so tests call them
 * directly.
 */
#include "engine/ui/coop/CoopAndMapSheetModel.h"

#include <fmt/format.h>

#include <algorithm>

using platform::ui::Colors;

CoopAndMapSheetModel CoopAndMapSheetModel::make(const TeskLiveMultipeerCoopManagerV1170& coop,
                                                const TeskCloudKitUGCBrowserStoreV1175& ugc)
{
    CoopAndMapSheetModel model;
    // Read once, so the button's title and tint always come from the same value.
    const bool isActive = coop.isSessionActive.get();
    model.coopStatus = coop.statusText.get();
    model.hostButtonTitle = isActive ? "Stop Lobby" : "Host / Join Room";
    model.hostButtonTint = isActive ? CoopSheetColors::red : CoopSheetColors::cyan;
    model.isMicrophoneOn = coop.isVoiceMicEnabled.get();
    model.microphoneSymbol = model.isMicrophoneOn ? "mic.fill" : "mic.slash.fill";
    model.microphoneColor = model.isMicrophoneOn ? Colors::green : Colors::primary;
    // Only remote avatars are counted here; squadHeaderText adds the local player.
    model.squadHeader = squadHeaderText(coop.remoteAvatars->size());
    model.localName = coop.gameCenterPlayerName->value_or("You (Squad Leader)");
    for (const TeskRemoteCoopAvatarV1170& avatar : coop.remoteAvatars.get()) {
        model.squad.push_back(squadRow(avatar));
    }
    model.mapStatus = ugc.statusMessage.get();
    // The Clear button follows whether any map id is deployed, not whether that id is among the
    // listed maps.
    model.showsClearButton = ugc.activeDeployedMapID->has_value();
    for (const TeskUGCRaidMapRecordV1175& map : ugc.maps.get()) {
        model.cards.push_back(mapCard(map, ugc.activeDeployedMapID.get()));
    }
    return model;
}

std::string CoopAndMapSheetModel::squadHeaderText(std::size_t remoteAvatarCount)
{
    // The preview bots count as squadmates, so peers and bots together can outnumber the
    // seats; the rows still list every one of them.
    return fmt::format("ACTIVE SQUADMATES ({}/{})", std::min(remoteAvatarCount + 1, squadSeats),
                       squadSeats);
}

SquadRowModel CoopAndMapSheetModel::squadRow(const TeskRemoteCoopAvatarV1170& avatar)
{
    SquadRowModel row;
    row.id = avatar.id;
    // The carrying flag alone picks symbol and colour, whatever the place text says.
    row.symbol = avatar.carryingConEdCore ? "bolt.circle.fill" : "person.fill";
    row.symbolColor = avatar.carryingConEdCore ? CoopSheetColors::cyan : CoopSheetColors::orange;
    row.callsign = avatar.callsign;
    // Being indoors wins over any seat.
    if (avatar.isIndoorsMercy) {
        row.placeText = "MERCY LOBBY";
    } else if (avatar.inWarthogSeat < 0) {
        row.placeText = "6TH AVE";
    } else {
        row.placeText = fmt::format("WARTHOG SEAT {}", avatar.inWarthogSeat);
    }
    return row;
}

MapCardModel CoopAndMapSheetModel::mapCard(const TeskUGCRaidMapRecordV1175& map,
                                           const std::optional<std::string>& activeDeployedMapID)
{
    // An empty optional never equals an id, so with nothing deployed every card shows the deploy
    // title.
    const bool isActive = activeDeployedMapID == map.id;
    return {
        .id = map.id,
        .title = map.title,
        .likes = fmt::format("{}", map.likes),
        .byline = fmt::format("{} · by {} · {} tactical props", map.district, map.authorCallsign,
                              map.placements.size()),
        .summary = map.summary,
        .deployTitle = isActive ? "Active on 6th Ave ✓" : "Deploy Live on 6th Ave",
        .deployTint = isActive ? Colors::green : CoopSheetColors::orange,
        .showsCloudBadge = map.syncedToCloudKit,
    };
}
