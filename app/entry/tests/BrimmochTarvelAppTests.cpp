#include "app/entry/TableLinkTexts.h"
#include "app/entry/BrimmochTarvelApp.h"

#include "app/BrimmochTarvelWorld.h"
#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/render/vault/VollaryMeshVault.h"

#include "platform/core/MainActor.h"
#include "platform/session/TableLinkSettings.h"
#include "platform/ui/ViewLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using platform::session::HostConfiguration;
using platform::session::JoinConfiguration;
using platform::session::TableLinkConfiguration;

TEST(BrimmochTarvelApp, TheHostFactoryStartsBackgammonFromTheFixedSeedOnTheGameVault)
{
    std::shared_ptr<VollaryUniversalSessionHost> host;
    try {
        host = BrimmochTarvelApp::makeHost();
    } catch (const std::runtime_error& error) {
        GTEST_SKIP() << error.what();
    }
    ASSERT_NE(host, nullptr);
    const auto* world = dynamic_cast<const BrimmochTarvelWorld*>(host->world().get());
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->activeModeIndex(), 0);
    EXPECT_EQ(world->activeRealmIndex(), 0);
    for (const VollaryPlayerBadge& badge : world->playerBadges()) {
        EXPECT_TRUE(badge.isHuman) << badge.name;
    }

    const BrimmochTarvelWorld reference(0, BrimmochTarvelApp::firstMatchSeed);
    EXPECT_EQ(world->rngState(), reference.rngState()) << "the first match is the fixed one";

    ASSERT_NE(host->renderer(), nullptr);
    for (const std::string& stem : BrimmochTarvelWorld::vaultSpec().bespokeStems) {
        EXPECT_NE(host->vault()->mesh(stem), nullptr) << stem;
    }
    EXPECT_EQ(host->hudState->gameTitle, world->gameDisplayTitle().at(host->language.get()));
    EXPECT_TRUE(static_cast<bool>(host->renderer()->onFrameStep()));

    // The card's line speaks the HUD's language, and changes with it.
    platform::MainActor& actor = platform::MainActor::shared();
    bool started = false;
    actor.spawn([](std::shared_ptr<VollaryUniversalSessionHost> host,
                   bool& started) -> asio::awaitable<void> {
        co_await host->sharePlay().startSharePlay("Tabletop", 1, 0);
        started = true;
    }(host, started));
    ASSERT_TRUE(actor.runUntil([&] { return started; }, std::chrono::seconds(60)));
    EXPECT_EQ(host->sharePlay().linkStatus.get(), TableLinkStatus::waitingForPartner);
    host->language = VollaryLanguage::hindi;
    EXPECT_EQ(
        host->sharePlay().statusBanner.get(),
        TableLinkTexts::statusText(TableLinkStatus::waitingForPartner, VollaryLanguage::hindi));

    host.reset();
    platform::MainActor::shared().runUntilIdle();
}

TEST(BrimmochTarvelApp, TheCommandLineJoinsTheTableItNamesAndOtherwiseTheTableHosts)
{
    struct Case {
        std::vector<std::string> arguments;
        TableLinkConfiguration expected;
    };
    const TableLinkConfiguration hosts =
        platform::session::TableLinkSettings::defaultHostConfiguration();
    const std::vector<Case> cases = {
        {{"BrimmochTarvel"}, hosts},
        {{"BrimmochTarvel", "--join-table", "192.168.1.20:47625", "7KQ3WXH9"},
         JoinConfiguration{.address = "192.168.1.20", .port = 47625, .pairingCode = "7KQ3WXH9"}},
        {{"BrimmochTarvel", "--live-device-qa", "--join-table", "[fe80::2]:4100", "ABCDEFGH"},
         JoinConfiguration{.address = "fe80::2", .port = 4100, .pairingCode = "ABCDEFGH"}},
        {{"BrimmochTarvel", "--join-table", "127.0.0.1:4100", "7kq3Wxh9"},
         JoinConfiguration{.address = "127.0.0.1", .port = 4100, .pairingCode = "7KQ3WXH9"}},
        {{"BrimmochTarvel", "--join-table", "127.0.0.1:4100", "abc"},
         JoinConfiguration{.address = "127.0.0.1", .port = 4100, .pairingCode = "abc"}},
        {{"BrimmochTarvel", "--join-table", "192.168.1.20", "7KQ3WXH9"}, hosts},
        {{"BrimmochTarvel", "--join-table", "table.local:47625", "7KQ3WXH9"}, hosts},
        {{"BrimmochTarvel", "--join-table", "192.168.1.20:47625"}, hosts},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(testing::PrintToString(each.arguments));
        EXPECT_EQ(BrimmochTarvelApp::tableLinkConfiguration(each.arguments), each.expected);
    }
}

TEST(TableLinkTexts, EveryStatusHasItsOwnLineInEachLanguageNamingNoVideoCall)
{
    const std::vector<TableLinkStatus> statuses = {
        TableLinkStatus::linkDisabled,
        TableLinkStatus::listenFailed,
        TableLinkStatus::joinFailed,
        TableLinkStatus::joinBadAddress,
        TableLinkStatus::joinNobodyListening,
        TableLinkStatus::joinRefused,
        TableLinkStatus::joinTimedOut,
        TableLinkStatus::waitingForPartner,
        TableLinkStatus::live,
        TableLinkStatus::partnerLeft,
    };
    for (const VollaryLanguage language : VollaryLanguage::allCases()) {
        SCOPED_TRACE(std::string(language.id()));
        EXPECT_EQ(TableLinkTexts::statusText(TableLinkStatus::idle, language), std::nullopt);
        std::set<std::string> lines;
        for (const TableLinkStatus status : statuses) {
            const std::optional<std::string> line = TableLinkTexts::statusText(status, language);
            ASSERT_TRUE(line.has_value());
            lines.insert(*line);
            EXPECT_EQ(line->find("FaceTime"), std::string::npos) << *line;
            EXPECT_EQ(line->find("SharePlay"), std::string::npos) << *line;
            if (language == VollaryLanguage::english) {
                EXPECT_EQ(line, VollarySharePlayCoordinator::englishStatusText(status));
            } else {
                EXPECT_NE(line, VollarySharePlayCoordinator::englishStatusText(status))
                    << "translated";
            }
        }
        EXPECT_EQ(lines.size(), statuses.size());
    }
}

TEST(TableLinkTexts, EveryJoinCardTextIsTranslatedAndKeepsItsSlot)
{
    using Texts = TableJoinCardTexts;
    using Field = std::string Texts::*;
    const std::vector<Field> fields = {
        &Texts::title,       &Texts::addressPlaceholder,   &Texts::pairingCodePlaceholder,
        &Texts::joinButton,  &Texts::joiningButton,        &Texts::joiningStatus,
        &Texts::missingPort, &Texts::unbracketedIPv6,      &Texts::notAnIPAddress,
        &Texts::badPort,     &Texts::unknownCodeCharacter, &Texts::wrongCodeLength,
    };
    // Where the address or the code's length goes.
    const std::vector<Field> withSlot = {&Texts::joiningStatus, &Texts::wrongCodeLength};
    const Texts english;
    for (const VollaryLanguage language : VollaryLanguage::allCases()) {
        SCOPED_TRACE(std::string(language.id()));
        const Texts texts = TableLinkTexts::joinCardTexts(language);
        std::set<std::string> distinct;
        for (const Field field : fields) {
            const std::string& line = texts.*field;
            distinct.insert(line);
            if (language == VollaryLanguage::english) {
                EXPECT_EQ(line, english.*field);
            } else {
                EXPECT_NE(line, english.*field) << "translated";
            }
            std::size_t slots = 0;
            for (std::size_t at = line.find("{}"); at != std::string::npos;
                 at = line.find("{}", at + 2)) {
                ++slots;
            }
            const bool wantsSlot =
                std::find(withSlot.begin(), withSlot.end(), field) != withSlot.end();
            EXPECT_EQ(slots, wantsSlot ? 1u : 0u) << line;
        }
        EXPECT_EQ(distinct.size(), fields.size());
    }
}

TEST(TableLinkTexts, TheJoinCardSpeaksTheInstalledLanguageAndSwitchesWithIt)
{
    struct Case {
        VollaryLanguage language;
        const char* title;
        const char* badPort;
    };
    const std::vector<Case> cases = {
        {VollaryLanguage::english, "Join a Shared Table", "The port is a number from 1 to 65535."},
        {VollaryLanguage::spanish, "Únete a una mesa compartida",
         "El puerto es un número del 1 al 65535."},
        {VollaryLanguage::hindi, "किसी साझा टेबल से जुड़ें", "पोर्ट 1 से 65535 तक की कोई संख्या होती है।"},
        {VollaryLanguage::portuguese, "Entre em uma mesa compartilhada",
         "A porta é um número de 1 a 65535."},
    };
    platform::MainActor actor;
    platform::session::TableLink link(actor);
    const auto coordinator = VollarySharePlayCoordinator::make(link);
    TableJoinCard card(link, coordinator);
    const auto language = std::make_shared<VollaryLanguage>(VollaryLanguage::english);
    TableJoinCard::setTexts([language] { return TableLinkTexts::joinCardTexts(*language); });
    // The address field starts as "127.0.0.1:", with no port.
    card.join();
    ASSERT_FALSE(card.isJoining());
    for (const Case& each : cases) {
        SCOPED_TRACE(std::string(each.language.id()));
        *language = each.language;
        std::set<std::string> shown;
        for (const auto& element : platform::ui::ViewLayout(card.body(), {700, 200}).elements()) {
            if (element.kind == platform::ui::ElementKind::text) {
                shown.insert(element.content);
            }
        }
        const TableJoinCardTexts texts = TableLinkTexts::joinCardTexts(each.language);
        EXPECT_TRUE(shown.contains(each.title));
        EXPECT_TRUE(shown.contains(each.badPort)) << "the earlier mistake, said again";
        EXPECT_TRUE(shown.contains(texts.pairingCodePlaceholder));
        EXPECT_TRUE(shown.contains(texts.joinButton));
    }
    TableJoinCard::setTexts(nullptr);
}
