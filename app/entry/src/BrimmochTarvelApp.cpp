#include "app/entry/BrimmochTarvelApp.h"

#include "app/BrimmochTarvelWorld.h"
#include "app/entry/CreatorOverlay.h"
#include "app/entry/TableLinkTexts.h"
#include "asset-io/qa/LiveDeviceCheck.h"
#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/ui/VollaryHUDView.h"
#include "engine/ui/shell/TableJoinCard.h"
#include "engine/ui/shell/WindowGroup.h"

#include "platform/core/ProcessInfo.h"
#include "platform/core/WorkerQueue.h"
#include "platform/session/TableLinkSettings.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <variant>

namespace {

// The cards' and the mode sheet's texts follow the HUD's language. A language subscriber runs
// before the new value is stored, so the texts keep the language they were told last.
void installTableLinkTexts(const std::shared_ptr<VollaryUniversalSessionHost>& host)
{
    auto language = std::make_shared<VollaryLanguage>(host->language.get());
    TableJoinCard::setTexts([language] { return TableLinkTexts::joinCardTexts(*language); });
    VollaryUniversalAppShellView::setSheetTexts(
        [language] { return TableLinkTexts::modeSheetTexts(*language); });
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

std::optional<BrimmochTarvelApp::JoinTableArguments>
BrimmochTarvelApp::joinTableArguments(const std::vector<std::string>& arguments)
{
    const auto option = std::find(arguments.begin(), arguments.end(), joinTableOption);
    if (option == arguments.end()) {
        return std::nullopt;
    }
    // No address or code starts with "--": such an argument is the next option, not a value.
    auto values = option + 1;
    const auto nextValue = [&]() -> std::string {
        if (values == arguments.end() || values->starts_with("--")) {
            return {};
        }
        return *values++;
    };
    JoinTableArguments typed;
    typed.address = nextValue();
    typed.pairingCode = nextValue();
    platform::session::JoinInputError whyNot{};
    if (const auto target =
            TableJoinCard::joinConfiguration(typed.address, typed.pairingCode, &whyNot)) {
        typed.target = *target;
    } else {
        typed.target = whyNot;
    }
    return typed;
}

std::string BrimmochTarvelApp::joinTableErrorLine(const JoinTableArguments& arguments,
                                                  platform::session::JoinInputError error)
{
    const std::string reason = TableJoinCard::inputErrorText(error, TableJoinCardTexts{});
    if (arguments.address.empty()) {
        return fmt::format("{}: not joining a table: {}\n", windowTitle, reason);
    }
    return fmt::format("{}: not joining {}: {}\n", windowTitle, arguments.address, reason);
}

void BrimmochTarvelApp::joinFromCommandLine(TableJoinCard& card, VollaryUniversalSessionHost& host)
{
    const std::optional<JoinTableArguments> typed =
        joinTableArguments(platform::ProcessInfo::shared().arguments());
    if (!typed) {
        return;
    }
    card.join(typed->address, typed->pairingCode, typed->target);
    const auto* error = std::get_if<platform::session::JoinInputError>(&typed->target);
    if (error == nullptr) {
        return;
    }
    std::fputs(joinTableErrorLine(*typed, *error).c_str(), stderr);
    // Said on the table too: the player who asked to join would otherwise see a table that
    // plays on its own.
    host.tableLinkNotice().show([error = *error] {
        return TableJoinCard::inputErrorText(error, TableJoinCard::currentTexts());
    });
}

std::shared_ptr<VollaryUniversalSessionHost> BrimmochTarvelApp::makeHost()
{
    auto world = std::make_shared<BrimmochTarvelWorld>(0, firstMatchSeed);
    auto host = VollaryUniversalSessionHost::make(telemetrySlug, std::move(world),
                                                  BrimmochTarvelWorld::vaultSpec());
    installTableLinkTexts(host);
    platform::session::TableLink::shared().configure(
        platform::session::TableLinkSettings::defaultHostConfiguration());
    return withLiveDeviceCheck(std::move(host));
}

VollaryUniversalAppShellView BrimmochTarvelApp::body()
{
    return VollaryUniversalAppShellView(&BrimmochTarvelApp::makeHost, &CreatorOverlay::make,
                                        &BrimmochTarvelApp::joinFromCommandLine);
}

void BrimmochTarvelApp::prepareStart()
{
    VollaryMetal4Renderer::prepareStart();
    // One worker beside the main thread, which opens the window meanwhile: the two cores of a
    // small machine are both busy, and a job the queue holds at exit still runs to its end.
    static platform::WorkerQueue startQueue("start", platform::PendingJobsOnStop::run);
    VollaryUniversalSessionHost::prepareStart(startQueue);
    startQueue.post(&VollaryHUDView::loadFonts);
}

int BrimmochTarvelApp::main()
{
    prepareStart();
    return WindowGroup::main(std::string(windowTitle), body());
}
