/*
 * Builds the sheet's view tree and routes its controls back to the sheet's action methods. body()
 * takes a fresh model snapshot, then inside a geometry reader puts the tab picker above a scroll
 * view holding either the co-op section (lobby, voice and squad cards) or the maps section. Each
 * control's closure captures this and calls an action, so the sheet must outlive the built views.
 * Actions that change the sheet's own state (tab, room field) emit stateDidChange; actions on the
 * manager or store emit nothing here and rely on the host observing those objects. Across rebuilds
 * only the tab, the text field state and the shared scroll position persist.
 */
#include "engine/ui/coop/TeskSootmireCoopAndUGCSheetV1175.h"

#include "platform/ui/BorderedButton.h"
#include "platform/ui/View.h"
#include "platform/ui/SegmentedPicker.h"
#include "platform/ui/SheetContainer.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"

#include <utility>
#include <vector>

using namespace platform::ui;

namespace {

// The framework's default inset for a view.
constexpr double standardMargin = 16;
constexpr double cardCornerRadius = 14;
constexpr double roomFieldWidth = 160;
// The ultra-thin material over the dark sheet.
constexpr Color thinMaterial{1, 1, 1, 0.07};

constexpr Font caption = Font::caption();
constexpr Font caption2 = Font::system(9);
constexpr Font subheadline = Font::system(11);
constexpr Font headline = Font::headline();

// A card takes the whole width it is offered, its content leading: the empty row below the
// content spans the width.
View sheetCard(View content)
{
    // The card's padding is applied before the background, so the rounded tint also covers the
    // margin around the content.
    return verticalStack(
               HorizontalAlignment::leading, 0,
               {std::move(content), horizontalStack(VerticalAlignment::center, 0, {spacer()})})
        .padding(standardMargin)
        .background(Shape::roundedRectangle(cardCornerRadius), thinMaterial);
}

View wrappedText(std::string content, Font font, Color color)
{
    // Wrapping needs a bounded width; body's geometry reader supplies it, so long statuses break
    // into lines inside the card.
    return text(std::move(content), font, color, TextFit::wrap);
}

} // namespace

TeskSootmireCoopAndUGCSheetV1175::TeskSootmireCoopAndUGCSheetV1175(DeployMap onDeployMap,
                                                                   std::function<void()> onDismiss)
    : TeskSootmireCoopAndUGCSheetV1175(std::move(onDeployMap), std::move(onDismiss),
                                       TeskLiveMultipeerCoopManagerV1170::shared(),
                                       TeskCloudKitUGCBrowserStoreV1175::shared())
{
}

// The manager and store are held by reference and not owned, so both must outlive the sheet.
TeskSootmireCoopAndUGCSheetV1175::TeskSootmireCoopAndUGCSheetV1175(
    DeployMap onDeployMap, std::function<void()> onDismiss, TeskLiveMultipeerCoopManagerV1170& coop,
    TeskCloudKitUGCBrowserStoreV1175& ugc)
    : coop(coop)
    , ugc(ugc)
    , onDeployMap(std::move(onDeployMap))
    , onDismiss(std::move(onDismiss))
{
}

void TeskSootmireCoopAndUGCSheetV1175::selectTab(std::int64_t tab)
{
    // Emits even when the tab is unchanged; any value other than coopTab later shows the maps
    // section.
    m_selectedTab = tab;
    stateDidChange.emit();
}

void TeskSootmireCoopAndUGCSheetV1175::pressHostButton()
{
    // Reads the manager's live state rather than the model, so a press acts on the session as it
    // is now even if the shown title is from an older build.
    if (coop.isSessionActive.get()) {
        coop.stopCoopLobby();
        return;
    }
    // The text as typed: the manager decides how it treats it.
    coop.startCoopLobby(m_roomInput.text());
}

void TeskSootmireCoopAndUGCSheetV1175::microphoneSwitchChanged(bool isOn)
{
    // The switch shows the manager's value; it only asks for the change.
    coop.setVoiceMicEnabled(isOn);
}

void TeskSootmireCoopAndUGCSheetV1175::deploy(const TeskUGCRaidMapRecordV1175& map)
{
    // The store deploys first, so the host's callback already sees the map as active and the new
    // status message; an empty callback is skipped.
    ugc.deployMapLive(map);
    if (onDeployMap) {
        onDeployMap(map);
    }
}

void TeskSootmireCoopAndUGCSheetV1175::focusRoomField()
{
    // Focus is what makes isEditingText true, which is the host's cue to start text input and
    // route keys here.
    m_roomInput.setFocused(true);
    stateDidChange.emit();
}

void TeskSootmireCoopAndUGCSheetV1175::insertText(std::string_view text)
{
    m_roomInput.insertText(text);
    stateDidChange.emit();
}

void TeskSootmireCoopAndUGCSheetV1175::setComposition(std::string_view text)
{
    m_roomInput.setComposition(text);
    stateDidChange.emit();
}

void TeskSootmireCoopAndUGCSheetV1175::pressKey(TextEditingKey key)
{
    // The field handles the key first; only when it ignores submit or cancel does the sheet drop
    // focus. Every key, handled or not, still emits, so each press counts as one rebuild request.
    if (m_roomInput.pressKey(key) == KeyHandling::ignored &&
        (key == TextEditingKey::submit || key == TextEditingKey::cancel)) {
        m_roomInput.setFocused(false);
    }
    stateDidChange.emit();
}

View TeskSootmireCoopAndUGCSheetV1175::lobbyCard(const CoopAndMapSheetModel& model)
{
    // The field renders m_roomInput as it stands at this build; tapping it only focuses, and text
    // arrives later through insertText and setComposition.
    const View roomField = textField(m_roomInput,
                                     {.placeholder = "Room Code",
                                      .font = Font::body(),
                                      .textColor = Colors::primary,
                                      .placeholderColor = Colors::secondary,
                                      .width = roomFieldWidth},
                                     [this] { focusRoomField(); })
                               .tag("roomField");
    // Tags name the elements the tests find and press in a layout.
    const View hostButton =
        borderedButton(model.hostButtonTitle,
                       {Font::body(), ButtonProminence::prominent, model.hostButtonTint},
                       [this] { pressHostButton(); })
            .tag("hostButton");
    return sheetCard(verticalStack(
        HorizontalAlignment::leading, 8,
        {text("4-PLAYER WARTHOG CONVOY · ZERO-CONFIG LAN & WI-FI",
              caption.withWeight(FontWeight::bold), CoopSheetColors::cyan),
         wrappedText(model.coopStatus, subheadline, Colors::secondary),
         horizontalStack(VerticalAlignment::center, 10, {roomField, hostButton, spacer()})}));
}

View TeskSootmireCoopAndUGCSheetV1175::voiceCard(const CoopAndMapSheetModel& model)
{
    return sheetCard(verticalStack(
        HorizontalAlignment::leading, 10,
        {horizontalStack(VerticalAlignment::center, 8,
                         {label(model.microphoneSymbol, "3D Spatial Proximity Voice (4:1 ADPCM)",
                                headline, model.microphoneColor),
                          spacer(),
                          toggleSwitch(model.isMicrophoneOn,
                                       [this](bool isOn) { microphoneSwitchChanged(isOn); })
                              .tag("microphoneSwitch")}),
         wrappedText("Voices pan binaurally to each squadmate's 3D position on 6th Ave and muffle "
                     "realistically when teammates duck inside Mercy Hospital Lobby.",
                     caption, Colors::secondary)}));
}

View TeskSootmireCoopAndUGCSheetV1175::squadCard(const CoopAndMapSheetModel& model)
{
    // Rows run in a fixed order: header with the bot button, the local player, then one row per
    // remote avatar in the manager's order.
    std::vector<View> rows{horizontalStack(
        VerticalAlignment::center, 8,
        {text(model.squadHeader, caption.withWeight(FontWeight::bold), CoopSheetColors::orange),
         spacer(),
         borderedButton("Toggle Solo Bot Convoy", {caption.withWeight(FontWeight::semibold)},
                        [this] { coop.toggleSoloConvoyBotPreview(); })
             .tag("botConvoyButton")})};
    rows.push_back(
        horizontalStack(
            VerticalAlignment::center, 8,
            {symbol("person.fill.checkmark", subheadline, Colors::green),
             text(model.localName, subheadline.withWeight(FontWeight::semibold), Colors::primary),
             spacer(), text("LOCAL", caption2.withWeight(FontWeight::bold), CoopSheetColors::cyan)})
            .tag("localRow"));
    for (const SquadRowModel& row : model.squad) {
        rows.push_back(
            horizontalStack(
                VerticalAlignment::center, 8,
                {symbol(row.symbol, subheadline, row.symbolColor),
                 text(row.callsign, subheadline.withWeight(FontWeight::semibold), Colors::primary),
                 spacer(),
                 text(row.placeText, caption2.withWeight(FontWeight::bold), Colors::secondary)})
                .tag("squadRow:" + row.id));
    }
    return sheetCard(verticalStack(HorizontalAlignment::leading, 8, std::move(rows)));
}

View TeskSootmireCoopAndUGCSheetV1175::coopLobbySection(const CoopAndMapSheetModel& model)
{
    // Uses the same edge insets as the picker in body, so the cards line up under it.
    return verticalStack(HorizontalAlignment::leading, 14,
                         {lobbyCard(model), voiceCard(model), squadCard(model)})
        .padding(EdgeInsets{0, standardMargin, 0, standardMargin});
}

View TeskSootmireCoopAndUGCSheetV1175::mapCard(const MapCardModel& card,
                                               const TeskUGCRaidMapRecordV1175& map)
{
    std::vector<View> actionRow{
        borderedButton(card.deployTitle,
                       {Font::body(), ButtonProminence::prominent, card.deployTint},
                       [this, map] { deploy(map); })
            .tag("deploy:" + card.id),
        spacer()};
    // Only maps synced to the cloud get the badge; a map saved only locally shows none.
    if (card.showsCloudBadge) {
        actionRow.push_back(label("icloud.fill", "CloudKit", caption2, Colors::secondary)
                                .tag("cloudBadge:" + card.id));
    }
    return sheetCard(verticalStack(
                         HorizontalAlignment::leading, 6,
                         {horizontalStack(
                              VerticalAlignment::center, 8,
                              {text(card.title, headline, Colors::primary), spacer(),
                               label("flame.fill", card.likes, caption.withWeight(FontWeight::bold),
                                     CoopSheetColors::orange)}),
                          text(card.byline, caption.withWeight(FontWeight::semibold),
                               CoopSheetColors::cyan),
                          wrappedText(card.summary, caption, Colors::secondary),
                          horizontalStack(VerticalAlignment::center, 8, std::move(actionRow))
                              .padding(EdgeInsets{2, 0, 0, 0})}))
        .padding(EdgeInsets{0, standardMargin, 0, standardMargin})
        .tag("mapCard:" + card.id);
}

View TeskSootmireCoopAndUGCSheetV1175::ugcBrowserSection(const CoopAndMapSheetModel& model)
{
    std::vector<View> header{text(model.mapStatus, caption, CoopSheetColors::cyan), spacer()};
    if (model.showsClearButton) {
        header.push_back(borderedButton("Clear", {caption}, [this] {
                             // Goes straight to the store; the store's own change prompts the
                             // rebuild.
                             ugc.clearDeployedMap();
                         }).tag("clearButton"));
    }
    std::vector<View> rows{horizontalStack(VerticalAlignment::center, 8, std::move(header))
                               .padding(EdgeInsets{0, standardMargin, 0, standardMargin})};
    // The cards and the maps both come from the store's list in the same order, and the loop stops
    // at the shorter one so neither is indexed past its end.
    const auto& maps = ugc.maps.get();
    for (std::size_t index = 0; index < model.cards.size() && index < maps.size(); ++index) {
        rows.push_back(mapCard(model.cards[index], maps[index]));
    }
    return verticalStack(HorizontalAlignment::leading, 12, std::move(rows))
        .padding(EdgeInsets{0, 0, 16, 0});
}

View TeskSootmireCoopAndUGCSheetV1175::body()
{
    // Made once per body and copied into the geometry closure, so both sections read the same
    // snapshot.
    const CoopAndMapSheetModel model = CoopAndMapSheetModel::make(coop, ugc);
    // The sheet keeps its minimum size; the content is built for the room inside it, so that
    // cards span it and long texts wrap in it.
    const View content = geometryReader([this, model](Size) {
        const View picker =
            segmentedPicker({{coopTab, "4P Co-Op & 3D Voice"}, {mapsTab, "Community Raid Maps"}},
                            m_selectedTab, [this](std::int64_t tab) { selectTab(tab); },
                            {.label = "Mode", .font = Font::body()})
                .padding(EdgeInsets{0, standardMargin, 0, standardMargin})
                .tag("modePicker");
        // Any tab other than coopTab shows the maps section, e.g. selectTab(5) shows the maps.
        const View section =
            m_selectedTab == coopTab ? coopLobbySection(model) : ugcBrowserSection(model);
        // The scroll position is shared and kept across rebuilds, so the offset survives each
        // rebuild and both tabs use the same one.
        return verticalStack(
                   HorizontalAlignment::center, 14,
                   {picker, verticalScrollView(section, m_scrollPosition, ScrollIndicators::shown)})
            .padding(EdgeInsets{8, 0, 0, 0});
    });
    // The minimum size of 520 by 460 is what the layout test checks the presented sheet against.
    return sheetContainer({.title = "Sootmire Squad & Raids",
                           .confirmationAction = SheetToolbarButton{"Done",
                                                                    [this] {
                                                                        // With an empty dismiss callback, Done does nothing.
                                                                        if (onDismiss) {
                                                                            onDismiss();
                                                                        }
                                                                    }},
                           .minimumSize = {520, 460}},
                          content);
}
