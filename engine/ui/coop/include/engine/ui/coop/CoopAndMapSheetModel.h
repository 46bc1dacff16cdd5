#pragma once

// What the co-op and map sheet shows, chosen from the co-op manager and the map store as they
// stand: every text, colour and symbol of both tabs, so that the choices can be checked without
// drawing. The sheet (TeskSootmireCoopAndUGCSheetV1175) lays this out.

#include "TallowickCreatorStudio/CoopVoice/TeskLiveMultipeerCoopManagerV1170.h"
#include "TallowickCreatorStudio/CoopVoice/TeskRemoteCoopAvatarV1170.h"
#include "TallowickCreatorStudio/UserMaps/TeskCloudKitUGCBrowserStoreV1175.h"
#include "TallowickCreatorStudio/UserMaps/TeskUGCRaidMapRecordV1175.h"

#include "platform/ui/View.h"

#include <cstddef>
#include <string>
#include <vector>

// The named colours of the sheet that the view layer has no name for, as the dark appearance
// draws them.
struct CoopSheetColors {
    static constexpr platform::ui::Color cyan{100 / 255.0, 210 / 255.0, 1, 1};
    static constexpr platform::ui::Color orange{1, 159 / 255.0, 10 / 255.0, 1};
    static constexpr platform::ui::Color red{1, 69 / 255.0, 58 / 255.0, 1};
};

struct SquadRowModel {
    // The avatar's id: rows are keyed, not counted.
    std::string id;
    std::string symbol;
    platform::ui::Color symbolColor;
    std::string callsign;
    std::string placeText;

    bool operator==(const SquadRowModel&) const = default;
};

struct MapCardModel {
    std::string id;
    std::string title;
    std::string likes;
    // District, author and prop count on one line.
    std::string byline;
    std::string summary;
    std::string deployTitle;
    platform::ui::Color deployTint;
    bool showsCloudBadge = false;

    bool operator==(const MapCardModel&) const = default;
};

struct CoopAndMapSheetModel {
    // The co-op tab.
    std::string coopStatus;
    std::string hostButtonTitle;
    platform::ui::Color hostButtonTint;
    bool isMicrophoneOn = false;
    std::string microphoneSymbol;
    platform::ui::Color microphoneColor;
    std::string squadHeader;
    std::string localName;
    std::vector<SquadRowModel> squad;
    // The maps tab.
    std::string mapStatus;
    bool showsClearButton = false;
    std::vector<MapCardModel> cards;

    static CoopAndMapSheetModel make(const TeskLiveMultipeerCoopManagerV1170& coop,
                                     const TeskCloudKitUGCBrowserStoreV1175& ugc);

    // The local player and at most three others.
    static constexpr std::size_t squadSeats = 4;

    // "ACTIVE SQUADMATES (n/4)", n counting the local player and every remote avatar, bots
    // included, up to the four seats.
    static std::string squadHeaderText(std::size_t remoteAvatarCount);
    static SquadRowModel squadRow(const TeskRemoteCoopAvatarV1170& avatar);
    static MapCardModel mapCard(const TeskUGCRaidMapRecordV1175& map,
                                const std::optional<std::string>& activeDeployedMapID);
};
