/*
 * Builds the main shell screen around a session host: a drag stage for orbiting the camera, the
 * HUD, an optional creator overlay, and a sheet with the SharePlay card, the table join card, a
 * language row and one card per mode preset. install creates the host from its factory, then the
 * overlay and join card for it, and must run before body shows anything; the sheet builders expect
 * both host and join card to exist. HUD callbacks and buttons hold the host weakly and do nothing
 * once it is gone, and they change the host's observable state, which body reads when it is
 * rebuilt. Sheet strings come from a process-wide provider installed with setSheetTexts.
 */
#include "engine/ui/shell/VollaryUniversalAppShellView.h"

#include "engine/session/shareplay/VollarySharePlayCoordinator.h"
#include "engine/ui/VollaryHUDView.h"

#include "platform/core/MainActor.h"
#include "platform/session/TableLink.h"
#include "platform/ui/ScrollView.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace platform::ui;

namespace {

std::int64_t secondsNow()
{
    using namespace std::chrono;
    // Whole seconds since the system clock's epoch; sharePlaySeed clamps a negative count to zero.
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string englishTitle(const VollaryPlayableGameWorld& world, std::string fallback)
{
    const auto titles = world.gameDisplayTitle();
    const auto english = titles.find(VollaryLanguage::english);
    // The fallback is used when the world has no English title.
    return english != titles.end() ? english->second : fallback;
}

PanelStyle cardStyle(Color fill)
{
    return {.horizontalPadding = 12,
            .verticalPadding = 12,
            .fill = fill,
            .cornerRadius = 14,
            .outline = std::nullopt};
}

VollaryUniversalAppShellView::SheetTexts& installedSheetTexts()
{
    // One provider for every shell view in the process; it stays empty until setSheetTexts
    // installs one.
    static VollaryUniversalAppShellView::SheetTexts texts;
    return texts;
}

} // namespace

void VollaryUniversalAppShellView::setSheetTexts(SheetTexts texts)
{
    installedSheetTexts() = std::move(texts);
}

ModeSheetTexts VollaryUniversalAppShellView::currentSheetTexts()
{
    const SheetTexts& texts = installedSheetTexts();
    // With no provider installed, the default-constructed ModeSheetTexts is used.
    return texts ? texts() : ModeSheetTexts{};
}

VollaryUniversalAppShellView::VollaryUniversalAppShellView(HostFactory hostFactory)
    : m_hostFactory(std::move(hostFactory))
{
}

VollaryUniversalAppShellView::VollaryUniversalAppShellView(HostFactory hostFactory,
                                                           OverlayFactory overlayFactory)
    : m_hostFactory(std::move(hostFactory))
    , m_overlayFactory(std::move(overlayFactory))
{
}

VollaryUniversalAppShellView::VollaryUniversalAppShellView(HostFactory hostFactory,
                                                           OverlayFactory overlayFactory,
                                                           JoinCardSetUp joinCardSetUp)
    : m_hostFactory(std::move(hostFactory))
    , m_overlayFactory(std::move(overlayFactory))
    , m_joinCardSetUp(std::move(joinCardSetUp))
{
}

const std::shared_ptr<VollaryUniversalSessionHost>& VollaryUniversalAppShellView::install()
{
    // Each step runs only while its product is missing, so repeated calls create nothing twice and
    // return the same host, which stays null without a factory.
    if (m_host == nullptr && m_hostFactory) {
        m_host = m_hostFactory();
    }
    if (m_host != nullptr && m_creatorOverlay == nullptr && m_overlayFactory) {
        // The overlay gets the host that was just made or was already held.
        m_creatorOverlay = m_overlayFactory(m_host);
    }
    if (m_host != nullptr && m_tableJoinCard == nullptr) {
        // The card joins through the process-wide TableLink and holds the host's coordinator
        // weakly; the set-up hook runs once, right after the card is made.
        m_tableJoinCard = std::make_unique<TableJoinCard>(platform::session::TableLink::shared(),
                                                          m_host->sharePlay().weak_from_this());
        if (m_joinCardSetUp) {
            m_joinCardSetUp(*m_tableJoinCard, *m_host);
        }
    }
    return m_host;
}

std::uint64_t VollaryUniversalAppShellView::sharePlaySeed(std::int64_t secondsSince1970)
{
    // Negative times clamp to zero before the XOR, so -5 and 0 both give sharePlaySeedMask itself,
    // and any later second s gives s ^ sharePlaySeedMask.
    return static_cast<std::uint64_t>(std::max<std::int64_t>(secondsSince1970, 0)) ^
           sharePlaySeedMask;
}

VollaryHUDCallbacks VollaryUniversalAppShellView::hudCallbacks() const
{
    // Each closure looks the host up when it runs; a host that is gone takes no presses.
    const std::weak_ptr<VollaryUniversalSessionHost> weakHost = m_host;
    // withHost wraps an operation that takes the host first; the returned closure takes the
    // remaining arguments and passes them through after locking the host.
    const auto withHost = [weakHost](auto operation) {
        return [weakHost, operation](auto... arguments) {
            if (const auto host = weakHost.lock()) {
                operation(*host, arguments...);
            }
        };
    };
    VollaryHUDCallbacks callbacks;
    callbacks.onSelectMode = withHost(
        [](VollaryUniversalSessionHost& host, std::int64_t mode) { host.selectMode(mode); });
    callbacks.onExecuteAction = withHost(
        [](VollaryUniversalSessionHost& host, std::int64_t id) { host.userExecuteAction(id); });
    callbacks.onToggleFlip = withHost([](VollaryUniversalSessionHost& host) {
        host.tabletopFlip = !host.tabletopFlip.get();
        // The HUD state is refreshed after the flag changes so the HUD shows the new value.
        host.syncHUD();
    });
    callbacks.onCycleLens = withHost([](VollaryUniversalSessionHost& host) { host.cycleLens(); });
    callbacks.onCycleCamera = withHost([](VollaryUniversalSessionHost& host) {
        host.world()->cycleCameraPreset();
        host.syncHUD();
    });
    callbacks.onToggleSimulcam =
        withHost([](VollaryUniversalSessionHost& host) { host.toggleSimulcam(); });
    callbacks.onCycleRealm = withHost([](VollaryUniversalSessionHost& host) { host.cycleRealm(); });
    callbacks.onOpenModeSheet =
        withHost([](VollaryUniversalSessionHost& host) { host.showModeSheet = true; });
    callbacks.onToggleMute = withHost([](VollaryUniversalSessionHost& host) { host.toggleMute(); });
    callbacks.onNextRealmRematch = withHost([](VollaryUniversalSessionHost& host) {
        host.cycleRealm();
        // The mode is read after the realm has changed, and the new match stays in that realm.
        host.selectMode(host.world()->activeModeIndex(),
                        VollaryUniversalSessionHost::MatchRealm::keepCurrent);
    });
    return callbacks;
}

void VollaryUniversalAppShellView::orbitDragChanged(Point location)
{
    // The first change of a drag only records where it is; later ones turn the move since the
    // previous event into yaw and pitch.
    if (lastDrag.has_value() && m_host != nullptr) {
        VollaryPlayableGameWorld& world = *m_host->world();
        const auto dx = static_cast<float>(location.x - lastDrag->x);
        // Yaw has no bounds; only pitch is clamped below.
        world.setOrbitYaw(world.orbitYaw() + dx * orbitYawPerPoint);
        const auto dy = static_cast<float>(location.y - lastDrag->y);
        const float pitch = world.orbitPitch() + dy * orbitPitchPerPoint;
        // Clamped to lowestOrbitPitch..highestOrbitPitch: a move of dy = 10 points adds 10 ×
        // orbitPitchPerPoint to the pitch before the clamp.
        world.setOrbitPitch(std::max(std::min(pitch, highestOrbitPitch), lowestOrbitPitch));
    }
    lastDrag = location;
}

void VollaryUniversalAppShellView::orbitDragEnded(const DragValue& value)
{
    lastDrag.reset();
    if (m_host == nullptr) {
        return;
    }
    // How far the gesture predicted the drag would carry past where it stopped, vertically only: a
    // translation of 40 with a predicted 160 gives 120.
    const double overshoot =
        std::abs(value.predictedEndTranslation.height - value.translation.height);
    // A vertical flick past flickOvershoot runs action 0, but only when the world allows its
    // primary action.
    if (overshoot > flickOvershoot && m_host->world()->canExecutePrimaryAction()) {
        m_host->userExecuteAction(0);
    }
}

View VollaryUniversalAppShellView::stage()
{
    DragGesture orbit;
    // Moves shorter than dragMinimumDistance do not start an orbit drag.
    orbit.minimumDistance = dragMinimumDistance;
    orbit.onChanged = [this](const DragValue& value) {
        orbitDragChanged(value.location);
    };
    orbit.onEnded = [this](const DragValue& value) {
        orbitDragEnded(value);
    };
    // The 3D frame is drawn beneath the layout; here the stage is the area that takes drags.
    return shape(Shape::rectangle(), Colors::clear).onDrag(std::move(orbit)).tag("stage");
}

View VollaryUniversalAppShellView::body()
{
    if (m_host == nullptr) {
        // Without an installed host the shell shows an empty view.
        return View();
    }
    View scene =
        depthStack({stage(), VollaryHUDView(m_host->hudState.get(), hudCallbacks()).body()});
    if (m_creatorOverlay != nullptr) {
        const VollaryHUDViewState& hud = m_host->hudState.get();
        // The overlay wraps the whole scene and gets the English title, or a fixed name without
        // one, plus the HUD's two headlines.
        scene = m_creatorOverlay->body(scene, englishTitle(*m_host->world(), "Tallowick"),
                                       hud.bannerHeadline, hud.leftHeadline);
    }
    const std::weak_ptr<VollaryUniversalSessionHost> weakHost = m_host;
    // A sheet opens at its top.
    if (!m_host->showModeSheet.get()) {
        // m_sheetScroll is shared with the sheet's scroll view, so resetting it while the sheet is
        // closed takes effect on the next opening.
        m_sheetScroll->offset = 0;
    }
    // The closure clears showModeSheet when the sheet reports a dismissal; it holds the host
    // weakly.
    return scene.sheet(m_host->showModeSheet.get(), modeAndSharePlaySheet(), [weakHost] {
        if (const auto host = weakHost.lock()) {
            host->showModeSheet = false;
        }
    });
}

View VollaryUniversalAppShellView::sharePlayCard()
{
    const VollarySharePlayCoordinator& coordinator = m_host->sharePlay();
    const std::optional<std::string>& banner = coordinator.statusBanner;
    const bool live = coordinator.isSharePlayActive;
    const ModeSheetTexts texts = currentSheetTexts();
    // The coordinator's banner replaces the fallback line once it has one.
    std::vector<View> lines{
        text(texts.hostCardTitle, Font::headline(), Colors::primary),
        text(banner.value_or(texts.hostCardFallback), Font::caption(), Colors::secondary)};
    // What the partner's table needs to join this one.
    if (const auto& hosting = platform::session::TableLink::shared().hosting()) {
        // fmt::runtime is needed because the pattern is a runtime string; it receives the port,
        // then the pairing code.
        lines.push_back(
            text(fmt::format(fmt::runtime(texts.hostingLine), hosting->port, hosting->pairingCode),
                 Font::caption().withWeight(FontWeight::bold), Colors::green)
                .tag("tableHosting"));
    }
    const View content =
        horizontalStack(VerticalAlignment::center, 8,
                        {symbol("shareplay", Font::title2(), Colors::green),
                         verticalStack(HorizontalAlignment::leading, 2, std::move(lines)), spacer(),
                         text(live ? texts.live : texts.invite,
                              Font::caption().withWeight(FontWeight::bold), Colors::primary)
                             .padding(10, 5)
                             .background(Shape::capsule(), Colors::green.opacity(0.22))});
    const std::weak_ptr<VollaryUniversalSessionHost> weakHost = m_host;
    return panel(content, cardStyle(Colors::green.opacity(0.1)))
        .button([weakHost] {
            const auto host = weakHost.lock();
            if (host == nullptr) {
                return;
            }
            // A table that was not told otherwise hosts, on this machine's loopback address.
            auto& link = platform::session::TableLink::shared();
            // An existing configuration, such as one set by a join, is left in place.
            if (!link.configuration().has_value()) {
                link.configure(platform::session::HostConfiguration{});
            }
            // The seed is taken at the tap; the title and mode when the task runs.
            const std::uint64_t seed = sharePlaySeed(secondsNow());
            platform::MainActor::shared().spawn(
                [](std::weak_ptr<VollaryUniversalSessionHost> weakHost,
                   std::uint64_t seed) -> asio::awaitable<void> {
                    // The arguments are coroutine parameters, so they live in its frame; the host
                    // is locked again because it may be gone by the time the task runs.
                    auto host = weakHost.lock();
                    if (host == nullptr) {
                        co_return;
                    }
                    const std::string title = englishTitle(*host->world(), "Tabletop");
                    const std::int64_t modeIndex = host->world()->activeModeIndex();
                    co_await host->sharePlay().startSharePlay(title, seed, modeIndex);
                    // The HUD is refreshed once SharePlay has started.
                    host->syncHUD();
                }(weakHost, seed));
        })
        .tag("sharePlayCard");
}

View VollaryUniversalAppShellView::languageRow()
{
    std::vector<View> chips;
    const VollaryLanguage current = m_host->language.get();
    const std::weak_ptr<VollaryUniversalSessionHost> weakHost = m_host;
    // One chip per language; the current one is drawn black on yellow, and tapping any chip sets
    // the host's language and refreshes the HUD.
    for (const VollaryLanguage language : VollaryLanguage::allCases()) {
        const bool selected = language == current;
        chips.push_back(text(std::string(language.shortBadge()),
                             Font::caption().withWeight(FontWeight::bold),
                             selected ? Colors::black : Colors::primary)
                            .padding(12, 6)
                            .background(Shape::capsule(),
                                        selected ? Colors::yellow : Colors::primary.opacity(0.08))
                            .button([weakHost, language] {
                                if (const auto host = weakHost.lock()) {
                                    host->language = language;
                                    host->syncHUD();
                                }
                            })
                            .tag("language " + std::string(language.id())));
    }
    chips.push_back(spacer());
    // After a spacer, the current language's full name closes the row.
    chips.push_back(text(std::string(current.displayName()), Font::caption(), Colors::secondary));
    return horizontalStack(VerticalAlignment::center, 8, std::move(chips));
}

View VollaryUniversalAppShellView::modeCard(const VollaryModePreset& preset)
{
    const View content =
        horizontalStack(VerticalAlignment::center, 8,
                        {verticalStack(HorizontalAlignment::leading, 3,
                                       {text(preset.fullTitle, Font::headline(), Colors::primary),
                                        text(preset.subtitle, Font::caption(), Colors::secondary)}),
                         spacer(), symbol("play.circle.fill", Font::title2(), Colors::yellow)});
    const std::weak_ptr<VollaryUniversalSessionHost> weakHost = m_host;
    const std::int64_t mode = preset.id;
    // Tapping selects the preset's mode and closes the sheet; the tag carries the preset id, as in
    // "mode 3".
    return panel(content, cardStyle(Colors::primary.opacity(0.06)))
        .button([weakHost, mode] {
            if (const auto host = weakHost.lock()) {
                host->selectMode(mode);
                host->showModeSheet = false;
            }
        })
        .tag("mode " + std::to_string(mode));
}

View VollaryUniversalAppShellView::modeAndSharePlaySheet()
{
    const std::weak_ptr<VollaryUniversalSessionHost> weakHost = m_host;
    const ModeSheetTexts texts = currentSheetTexts();
    const View header = horizontalStack(
        VerticalAlignment::center, 8,
        {label("person.2.wave.2.fill", texts.title,
               Font::system(19, FontWeight::heavy, FontDesign::rounded), Colors::primary),
         spacer(),
         text(texts.done, Font::body(), Colors::black)
             .padding(10, 4)
             .background(Shape::roundedRectangle(6), Colors::yellow)
             .button([weakHost] {
                 // Done only closes the sheet.
                 if (const auto host = weakHost.lock()) {
                     host->showModeSheet = false;
                 }
             })
             .tag("done")});
    // The fixed rows come first, then one card per preset in the world's order.
    std::vector<View> rows{header, sharePlayCard(), m_tableJoinCard->body(), languageRow()};
    for (const VollaryModePreset& preset : m_host->world()->modePresets()) {
        rows.push_back(modeCard(preset));
    }
    // A window shorter than the sheet scrolls it, so that Done and every card stay reachable.
    return verticalScrollView(
               verticalStack(HorizontalAlignment::leading, 14, std::move(rows)).padding(24),
               m_sheetScroll, ScrollIndicators::shown)
        .minimumFrame(460, 400)
        .tag("modeSheet");
}
