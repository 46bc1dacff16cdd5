#pragma once

// The root view of the application window. It builds the session host once, through the
// factory it was given, and keeps it for the window's life; it lays the HUD over the stage,
// turns drags on the stage into orbit changes of the table camera and a fast vertical flick
// into the primary action, wires every HUD button to a host or world operation, and presents
// the sheet of modes, SharePlay and languages. It holds no game logic. Main thread only.

#include "engine/session/VollaryUniversalSessionHost.h"
#include "engine/ui/VollaryHUDCallbacks.h"
#include "engine/ui/creator/TeskCreatorStudioOverlayModifierV1045.h"
#include "engine/ui/shell/TableJoinCard.h"

#include "platform/ui/Geometry.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// What the mode sheet and its card for hosting a shared table say themselves; the texts of the
// world, the coordinator and the languages are shown as they come. "{}" stands for the port
// and then the pairing code in `hostingLine`.
struct ModeSheetTexts {
    std::string title = "Tabletop Modes, Table Link & Language";
    std::string done = "Done";
    std::string hostCardTitle = "Play at Two Tables over the Table Link";
    std::string hostCardFallback = "Sync every 3D roll and move live over the table link";
    std::string hostingLine = "Table port {} · Pairing code {}";
    std::string live = "LIVE";
    std::string invite = "Invite";
};

class VollaryUniversalAppShellView {
public:
    // The sheet's words as they are to be shown now; asked each time the sheet is built, so
    // that they can follow the player's language.
    using SheetTexts = std::function<ModeSheetTexts()>;
    // For every shell of the process; none brings back the English ones.
    static void setSheetTexts(SheetTexts texts);
    static ModeSheetTexts currentSheetTexts();

    using HostFactory = std::function<std::shared_ptr<VollaryUniversalSessionHost>()>;
    using OverlayFactory = std::function<std::shared_ptr<TeskCreatorStudioOverlayModifierV1045>(
        const std::shared_ptr<VollaryUniversalSessionHost>&)>;
    // What the application does with the join card before the player first sees it, such as
    // a join its command line asks for.
    using JoinCardSetUp = std::function<void(TableJoinCard&, VollaryUniversalSessionHost&)>;

    static constexpr double dragMinimumDistance = 4;
    static constexpr float orbitYawPerPoint = -0.0055f;
    static constexpr float orbitPitchPerPoint = 0.0045f;
    static constexpr float lowestOrbitPitch = 0.24f;
    static constexpr float highestOrbitPitch = 1.18f;
    // A drag whose predicted end overshoots its last position vertically by more than this
    // many points throws.
    static constexpr double flickOvershoot = 85;
    static constexpr std::uint64_t sharePlaySeedMask = 0x5348;

    // The factory is run by install(), not here.
    explicit VollaryUniversalAppShellView(HostFactory hostFactory);
    // The creator overlay's factory runs in install(), right after the host's, and the scene
    // is wrapped in what it made for as long as the shell lives.
    VollaryUniversalAppShellView(HostFactory hostFactory, OverlayFactory overlayFactory);
    // The join card's set-up runs once in install(), right after the card is made.
    VollaryUniversalAppShellView(HostFactory hostFactory, OverlayFactory overlayFactory,
                                 JoinCardSetUp joinCardSetUp);

    // Builds the host on the first call; later calls keep it. Rethrows what the factory throws.
    const std::shared_ptr<VollaryUniversalSessionHost>& install();
    // None before install().
    const std::shared_ptr<VollaryUniversalSessionHost>& host() const { return m_host; }
    // None without an overlay factory, or before install().
    // The mode sheet's card for joining a hosted table; none before install().
    TableJoinCard* tableJoinCard() const { return m_tableJoinCard.get(); }
    const std::shared_ptr<TeskCreatorStudioOverlayModifierV1045>& creatorOverlay() const
    {
        return m_creatorOverlay;
    }

    // The stage area with its drag gesture, the HUD over it and the sheet while it is shown.
    platform::ui::View body();
    // Every HUD button's connection to the host.
    VollaryHUDCallbacks hudCallbacks() const;

    void orbitDragChanged(platform::ui::Point location);
    void orbitDragEnded(const platform::ui::DragValue& value);

    // The seed a SharePlay start offers: the whole seconds since 1970 exclusive-or 0x5348.
    static std::uint64_t sharePlaySeed(std::int64_t secondsSince1970);

    std::optional<platform::ui::Point> lastDrag;

private:
    platform::ui::View stage();
    platform::ui::View modeAndSharePlaySheet();
    platform::ui::View sharePlayCard();
    platform::ui::View languageRow();
    platform::ui::View modeCard(const VollaryModePreset& preset);

    HostFactory m_hostFactory;
    std::shared_ptr<VollaryUniversalSessionHost> m_host;
    OverlayFactory m_overlayFactory;
    std::shared_ptr<TeskCreatorStudioOverlayModifierV1045> m_creatorOverlay;
    std::unique_ptr<TableJoinCard> m_tableJoinCard;
    JoinCardSetUp m_joinCardSetUp;
    // Where the mode sheet is scrolled to, kept from one layout to the next.
    std::shared_ptr<platform::ui::ScrollPosition> m_sheetScroll =
        std::make_shared<platform::ui::ScrollPosition>();
};
