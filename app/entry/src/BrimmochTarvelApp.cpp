#include "app/entry/BrimmochTarvelApp.h"

#include "app/BrimmochTarvelWorld.h"
#include "app/entry/CreatorOverlay.h"
#include "app/entry/TableLinkTexts.h"
#include "asset-io/qa/LiveDeviceCheck.h"
#include "engine/ui/shell/TableJoinCard.h"
#include "engine/ui/shell/WindowGroup.h"

#include "platform/core/MainActor.h"
#include "platform/core/ProcessInfo.h"
#include "platform/session/TableLinkSettings.h"

#include <algorithm>
#include <variant>

namespace {

// The card's texts follow the HUD's language. A language subscriber runs before the new value
// is stored, so the texts keep the language they were told last.
void installTableLinkTexts(const std::shared_ptr<VollaryUniversalSessionHost>& host)
{
    auto language = std::make_shared<VollaryLanguage>(host->language.get());
    TableJoinCard::setTexts([language] { return TableLinkTexts::joinCardTexts(*language); });
    const std::weak_ptr<VollaryUniversalSessionHost> weakHost = host;
    host->sharePlay().setStatusTexts(
        [language](TableLinkStatus status) {
            return TableLinkTexts::statusText(status, *language);
        },
        host->language.subscribe([language, weakHost](const VollaryLanguage& newLanguage) {
            *language = newLanguage;
            if (const auto host = weakHost.lock()) {
                host->sharePlay().refreshStatusBanner();
            }
        }));
}

// A join from the command line starts at once, the way a tap on the card starts it.
asio::awaitable<void> startJoin(std::weak_ptr<VollaryUniversalSessionHost> weakHost)
{
    const auto host = weakHost.lock();
    if (host == nullptr) {
        co_return;
    }
    const std::uint64_t seed = BrimmochTarvelApp::firstMatchSeed;
    const std::int64_t modeIndex = host->world()->activeModeIndex();
    co_await host->sharePlay().startSharePlay(std::string(BrimmochTarvelApp::windowTitle), seed,
                                              modeIndex);
    host->syncHUD();
}

// The live-device check, when the arguments ask for it, lives exactly as long as the host: the
// host handed out shares ownership of both.
std::shared_ptr<VollaryUniversalSessionHost>
withLiveDeviceCheck(std::shared_ptr<VollaryUniversalSessionHost> host)
{
    std::shared_ptr<LiveDeviceCheck> check = LiveDeviceCheck::scheduleIfRequested(
        *host, platform::ProcessInfo::shared().arguments(), LiveDeviceCheckSize::fromEnvironment());
    if (check == nullptr) {
        return host;
    }
    struct HostWithCheck {
        std::shared_ptr<VollaryUniversalSessionHost> host;
        std::shared_ptr<LiveDeviceCheck> check;
    };
    auto both = std::make_shared<HostWithCheck>(HostWithCheck{host, std::move(check)});
    return {both, host.get()};
}

} // namespace

platform::session::TableLinkConfiguration
BrimmochTarvelApp::tableLinkConfiguration(const std::vector<std::string>& arguments)
{
    const auto option = std::find(arguments.begin(), arguments.end(), joinTableOption);
    if (arguments.end() - option >= 3) {
        using platform::session::TableLinkSettings;
        const std::optional<platform::session::TableAddress> address =
            TableLinkSettings::parseAddress(*(option + 1));
        if (address && address->port) {
            // A code no host could have made is passed on as typed: the host refuses it, and the
            // player reads why, instead of finding the table hosting.
            return platform::session::JoinConfiguration{
                .address = address->address,
                .port = *address->port,
                .pairingCode =
                    TableLinkSettings::normalisePairingCode(*(option + 2)).value_or(*(option + 2))};
        }
    }
    return platform::session::TableLinkSettings::defaultHostConfiguration();
}

std::shared_ptr<VollaryUniversalSessionHost> BrimmochTarvelApp::makeHost()
{
    auto world = std::make_shared<BrimmochTarvelWorld>(0, firstMatchSeed);
    auto host = VollaryUniversalSessionHost::make(telemetrySlug, std::move(world),
                                                  BrimmochTarvelWorld::vaultSpec());
    installTableLinkTexts(host);
    platform::session::TableLink& link = platform::session::TableLink::shared();
    link.configure(tableLinkConfiguration(platform::ProcessInfo::shared().arguments()));
    if (std::holds_alternative<platform::session::JoinConfiguration>(*link.configuration())) {
        platform::MainActor::shared().spawn(startJoin(host));
    }
    return withLiveDeviceCheck(std::move(host));
}

VollaryUniversalAppShellView BrimmochTarvelApp::body()
{
    return VollaryUniversalAppShellView(&BrimmochTarvelApp::makeHost, &CreatorOverlay::make);
}

int BrimmochTarvelApp::main()
{
    return WindowGroup::main(std::string(windowTitle), body());
}
