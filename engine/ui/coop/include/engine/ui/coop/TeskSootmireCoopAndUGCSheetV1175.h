#pragma once

// The co-op and map sheet of the shooter mode, with two tabs: the co-op lobby, which drives the
// LAN co-op manager (room code, host/join/stop, the voice microphone, the solo bot convoy and
// the squad), and the community raid maps, which browse the map store and deploy a map live.
// It only chooses what to show (CoopAndMapSheetModel) and forwards presses; its host presents
// it, hands it the keyboard while isEditingText(), and rebuilds its body whenever either
// observed object or the sheet's own state changes. The sheet must outlive the views it built.
// Main thread only.

#include "engine/ui/coop/CoopAndMapSheetModel.h"

#include "platform/core/Signal.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextFieldState.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TeskSootmireCoopAndUGCSheetV1175 {
public:
    using DeployMap = std::function<void(const TeskUGCRaidMapRecordV1175&)>;

    static constexpr std::int64_t coopTab = 0;
    static constexpr std::int64_t mapsTab = 1;
    static constexpr const char* initialRoomInput = "NYC-6AVE";

    // On the process's shared co-op manager and map store, made on first use.
    TeskSootmireCoopAndUGCSheetV1175(DeployMap onDeployMap, std::function<void()> onDismiss);
    TeskSootmireCoopAndUGCSheetV1175(DeployMap onDeployMap, std::function<void()> onDismiss,
                                     TeskLiveMultipeerCoopManagerV1170& coop,
                                     TeskCloudKitUGCBrowserStoreV1175& ugc);
    TeskSootmireCoopAndUGCSheetV1175(const TeskSootmireCoopAndUGCSheetV1175&) = delete;
    TeskSootmireCoopAndUGCSheetV1175& operator=(const TeskSootmireCoopAndUGCSheetV1175&) = delete;

    TeskLiveMultipeerCoopManagerV1170& coop;
    TeskCloudKitUGCBrowserStoreV1175& ugc;
    const DeployMap onDeployMap;
    const std::function<void()> onDismiss;

    std::int64_t selectedTab() const { return m_selectedTab; }
    const platform::ui::TextFieldState& roomInput() const { return m_roomInput; }

    platform::ui::View body();

    // The actions of the controls.
    void selectTab(std::int64_t tab);
    void pressHostButton();
    void microphoneSwitchChanged(bool isOn);
    void deploy(const TeskUGCRaidMapRecordV1175& map);

    // The room field's keyboard: pressing the field focuses it; while it is focused its host
    // starts the window's text input and passes typing and editing keys here.
    bool isEditingText() const { return m_roomInput.isFocused(); }
    void focusRoomField();
    void insertText(std::string_view text);
    void setComposition(std::string_view text);
    void pressKey(platform::ui::TextEditingKey key);

    // Fires whenever the sheet's own state changes (tab, room field), so its host rebuilds.
    platform::Signal<> stateDidChange;

private:
    platform::ui::View coopLobbySection(const CoopAndMapSheetModel& model);
    platform::ui::View ugcBrowserSection(const CoopAndMapSheetModel& model);
    platform::ui::View lobbyCard(const CoopAndMapSheetModel& model);
    platform::ui::View voiceCard(const CoopAndMapSheetModel& model);
    platform::ui::View squadCard(const CoopAndMapSheetModel& model);
    platform::ui::View mapCard(const MapCardModel& card, const TeskUGCRaidMapRecordV1175& map);

    std::int64_t m_selectedTab = coopTab;
    platform::ui::TextFieldState m_roomInput{initialRoomInput};
    std::shared_ptr<platform::ui::ScrollPosition> m_scrollPosition =
        std::make_shared<platform::ui::ScrollPosition>();
};
