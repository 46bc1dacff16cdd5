/*
 * Tests the application's entry points: the host factory, the parsing of the `--join-table`
 * option, the translated texts of the table link, the join card, and the window started from a
 * command line. Several tests share process-wide state: `platform::MainActor::shared()`,
 * `platform::session::TableLink::shared()` and the process arguments in `ProcessInfo`. So each
 * test drops its host or window and then drains the shared actor before it ends. Asynchronous
 * steps such as starting the link are spawned as coroutines on the actor, and the test then runs
 * the actor until a flag or condition holds, for at most 60 seconds.
 */
#include "app/entry/TableLinkTexts.h"
#include "app/entry/BrimmochTarvelApp.h"
#include "app/entry/CreatorOverlay.h"

#include "app/BrimmochTarvelWorld.h"
#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/render/vault/VollaryMeshVault.h"
#include "engine/ui/shell/TableJoinCard.h"

#include "platform/core/MainActor.h"
#include "platform/core/ProcessInfo.h"
#include "platform/session/TableLinkSettings.h"
#include "platform/ui/ViewLayout.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <variant>
#include <stdexcept>
#include <string>
#include <vector>

using platform::session::HostConfiguration;
using platform::session::JoinConfiguration;
using platform::session::TableLinkConfiguration;

// The world must be a `BrimmochTarvelWorld` in its first mode and realm, with only human players,
// seeded like a fresh world, with every bespoke mesh of its vault spec loaded and the HUD titled
// in the host's language; a host that cannot be made (a `runtime_error`) skips the test.
TEST(BrimmochTarvelApp, TheHostFactoryStartsBackgammonFromTheFixedSeedOnTheGameVault)
{
    std::shared_ptr<VollaryUniversalSessionHost> host;
    try {
        host = BrimmochTarvelApp::makeHost();
    } catch (const std::runtime_error& error) {
        GTEST_SKIP() << error.what();
    }
    ASSERT_NE(host, nullptr);
    // `dynamic_cast` gives null when the host runs another kind of world, and the ASSERT stops the
    // test before that null is used.
    const auto* world = dynamic_cast<const BrimmochTarvelWorld*>(host->world().get());
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->activeModeIndex(), 0);
    EXPECT_EQ(world->activeRealmIndex(), 0);
    for (const VollaryPlayerBadge& badge : world->playerBadges()) {
        EXPECT_TRUE(badge.isHuman) << badge.name;
    }

    // A world built now with the same mode and seed holds the same generator state only if the
    // host's world began from `firstMatchSeed` and has drawn nothing more since.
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
    // The host and the flag come in as parameters rather than captures: a coroutine keeps its
    // parameters in its own frame, while a capturing lambda's captures die with the temporary
    // lambda before the coroutine resumes.
    actor.spawn([](std::shared_ptr<VollaryUniversalSessionHost> host,
                   bool& started) -> asio::awaitable<void> {
        co_await host->sharePlay().startSharePlay("Tabletop", 1, 0);
        started = true;
    }(host, started));
    ASSERT_TRUE(actor.runUntil([&] { return started; }, std::chrono::seconds(60)));
    EXPECT_EQ(host->sharePlay().linkStatus.get(), TableLinkStatus::waitingForPartner);
    // The banner is read straight after the assignment, with no run of the actor between, so the
    // change of language must reach the banner at once.
    host->language = VollaryLanguage::hindi;
    EXPECT_EQ(
        host->sharePlay().statusBanner.get(),
        TableLinkTexts::statusText(TableLinkStatus::waitingForPartner, VollaryLanguage::hindi));

    // The host is dropped first and the shared actor drained after it, so nothing this test left
    // on the actor runs inside the next test.
    host.reset();
    platform::MainActor::shared().runUntilIdle();
}

// Checks that `joinTableArguments` echoes the raw address and code the user gave and resolves them
// to a join configuration or to the one error the join card would report.
TEST(BrimmochTarvelApp, TheJoinOptionIsReadAsTheJoinCardReadsATarget)
{
    using Error = platform::session::JoinInputError;
    using Target = std::variant<JoinConfiguration, Error>;
    // `address` and `pairingCode` are the raw strings as typed; `target` is either the parsed
    // configuration or the expected error.
    struct Case {
        std::vector<std::string> arguments;
        std::string address;
        std::string pairingCode;
        Target target;
    };
    // Worked cases: "[fe80::2]:4100" loses its brackets and gives port 4100, and "7kq3Wxh9" is
    // upper-cased to "7KQ3WXH9". Port 0 and port 65536 both give `badPort`. "fe80::2:4100" is
    // unbracketed IPv6 even though it ends in what looks like a port, and "table.local" is not an
    // IP address. Codes of 3 and 9 characters are the wrong length, and "-" is an unknown code
    // character.
    const std::vector<Case> cases = {
        {{"--join-table", "192.168.1.20:47625", "7KQ3WXH9"},
         "192.168.1.20:47625",
         "7KQ3WXH9",
         JoinConfiguration{.address = "192.168.1.20", .port = 47625, .pairingCode = "7KQ3WXH9"}},
        {{"--live-device-qa", "--join-table", "[fe80::2]:4100", "ABCDEFGH"},
         "[fe80::2]:4100",
         "ABCDEFGH",
         JoinConfiguration{.address = "fe80::2", .port = 4100, .pairingCode = "ABCDEFGH"}},
        {{"--join-table", "127.0.0.1:4100", "7kq3Wxh9"},
         "127.0.0.1:4100",
         "7kq3Wxh9",
         JoinConfiguration{.address = "127.0.0.1", .port = 4100, .pairingCode = "7KQ3WXH9"}},
        {{"--join-table", "127.0.0.1", "7KQ3WXH9"}, "127.0.0.1", "7KQ3WXH9", Error::missingPort},
        {{"--join-table", "127.0.0.1:0", "7KQ3WXH9"}, "127.0.0.1:0", "7KQ3WXH9", Error::badPort},
        {{"--join-table", "127.0.0.1:65536", "7KQ3WXH9"},
         "127.0.0.1:65536",
         "7KQ3WXH9",
         Error::badPort},
        {{"--join-table", "::1", "7KQ3WXH9"}, "::1", "7KQ3WXH9", Error::unbracketedIPv6},
        {{"--join-table", "fe80::2:4100", "7KQ3WXH9"},
         "fe80::2:4100",
         "7KQ3WXH9",
         Error::unbracketedIPv6},
        {{"--join-table", "[::1]", "7KQ3WXH9"}, "[::1]", "7KQ3WXH9", Error::missingPort},
        {{"--join-table", "table.local:47625", "7KQ3WXH9"},
         "table.local:47625",
         "7KQ3WXH9",
         Error::notAnIPAddress},
        {{"--join-table", "127.0.0.1:4100", "abc"},
         "127.0.0.1:4100",
         "abc",
         Error::wrongCodeLength},
        {{"--join-table", "127.0.0.1:4100", "7KQ3WXH9Z"},
         "127.0.0.1:4100",
         "7KQ3WXH9Z",
         Error::wrongCodeLength},
        {{"--join-table", "127.0.0.1:4100", "7KQ3-WXH"},
         "127.0.0.1:4100",
         "7KQ3-WXH",
         Error::unknownCodeCharacter},
        // A missing code, also when the next option stands in its place.
        {{"--join-table", "192.168.1.20:47625"}, "192.168.1.20:47625", "", Error::wrongCodeLength},
        {{"--join-table", "192.168.1.20:47625", "--live-device-qa"},
         "192.168.1.20:47625",
         "",
         Error::wrongCodeLength},
        {{"--join-table"}, "", "", Error::missingPort},
    };
    // Without `--join-table` there is nothing to read, even when other options are present.
    EXPECT_EQ(BrimmochTarvelApp::joinTableArguments({"BrimmochTarvel"}), std::nullopt);
    EXPECT_EQ(BrimmochTarvelApp::joinTableArguments({"BrimmochTarvel", "--live-device-qa"}),
              std::nullopt);
    // The cases leave out the program's name, so it is put first here, where it stands in a real
    // argument list.
    for (const Case& each : cases) {
        SCOPED_TRACE(testing::PrintToString(each.arguments));
        std::vector<std::string> arguments = each.arguments;
        arguments.insert(arguments.begin(), "BrimmochTarvel");
        const auto typed = BrimmochTarvelApp::joinTableArguments(arguments);
        ASSERT_TRUE(typed.has_value());
        EXPECT_EQ(typed->address, each.address);
        EXPECT_EQ(typed->pairingCode, each.pairingCode);
        EXPECT_EQ(typed->target, each.target);
    }

    // The error line names the typed address when there is one, and "a table" when the option came
    // with nothing after it.
    const BrimmochTarvelApp::JoinTableArguments noPort{
        .address = "127.0.0.1", .pairingCode = "7KQ3WXH9", .target = Error::missingPort};
    EXPECT_EQ(BrimmochTarvelApp::joinTableErrorLine(noPort, Error::missingPort),
              "BrimmochTarvel: not joining 127.0.0.1: Type the host's address and port, as in "
              "192.168.1.20:50123.\n");
    const BrimmochTarvelApp::JoinTableArguments nothing{.target = Error::missingPort};
    EXPECT_EQ(BrimmochTarvelApp::joinTableErrorLine(nothing, Error::missingPort),
              "BrimmochTarvel: not joining a table: Type the host's address and port, as in "
              "192.168.1.20:50123.\n");
}

// Every link status except `idle` must have a line in every language; the lines differ from one
// another and name neither platform's call technology, and English matches the coordinator's own
// English.
TEST(TableLinkTexts, EveryStatusHasItsOwnLineInEachLanguageNamingNoVideoCall)
{
    const std::vector<TableLinkStatus> statuses = {
        TableLinkStatus::linkDisabled,      TableLinkStatus::joining,
        TableLinkStatus::listenFailed,      TableLinkStatus::joinFailed,
        TableLinkStatus::joinBadAddress,    TableLinkStatus::joinNobodyListening,
        TableLinkStatus::joinRefused,       TableLinkStatus::joinTimedOut,
        TableLinkStatus::waitingForPartner, TableLinkStatus::live,
        TableLinkStatus::partnerLeft,       TableLinkStatus::partnerUnresponsive,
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
        // The set drops repeated lines, so its size equals the number of statuses only when no two
        // statuses share a line.
        EXPECT_EQ(lines.size(), statuses.size());
    }
}

// Each language must give all twelve join card texts, every one distinct and translated away from
// the default English record; `joiningStatus` and `wrongCodeLength` must carry exactly one "{}"
// slot and the others none.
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
            // Each search starts two characters past the last match, so matches are counted
            // without overlap: "{}{}" counts 2 and "{{}}" counts 1.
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

// Counts the "{}" slots in a line in the same way as the join card test; for example, "Joining
// {}…" gives 1.
std::size_t slotsIn(const std::string& line)
{
    std::size_t slots = 0;
    for (std::size_t at = line.find("{}"); at != std::string::npos; at = line.find("{}", at + 2)) {
        ++slots;
    }
    return slots;
}

// Each text of a record in the four languages: English as the record's own, the others
// translated, none naming another platform's technology, each with as many "{}" as English.
template <class Texts>
void expectTranslated(const std::function<Texts(VollaryLanguage)>& textsIn,
                      const std::vector<std::string Texts::*>& fields)
{
    // The default-constructed record is taken as the English reference.
    const Texts english;
    for (const VollaryLanguage language : VollaryLanguage::allCases()) {
        SCOPED_TRACE(std::string(language.id()));
        const Texts texts = textsIn(language);
        for (const auto field : fields) {
            const std::string& line = texts.*field;
            EXPECT_FALSE(line.empty());
            // A single comparison of two booleans covers both directions: in English the line must
            // equal the reference, and in every other language it must differ from it.
            EXPECT_EQ(language == VollaryLanguage::english, line == english.*field) << line;
            EXPECT_EQ(slotsIn(line), slotsIn(english.*field)) << line;
            for (const char* elsewhere : {"SharePlay", "FaceTime"}) {
                EXPECT_EQ(line.find(elsewhere), std::string::npos) << line;
            }
        }
    }
}

// The mode sheet's fields and three of the creator overlay's fields must pass `expectTranslated`;
// the overlay's clip title falls back to English for a language missing from the titles map.
TEST(TableLinkTexts, TheModeSheetAndTheCreatorOverlaySpeakEachLanguage)
{
    using Sheet = ModeSheetTexts;
    expectTranslated<Sheet>(&TableLinkTexts::modeSheetTexts,
                            {&Sheet::title, &Sheet::done, &Sheet::hostCardTitle,
                             &Sheet::hostCardFallback, &Sheet::hostingLine, &Sheet::live,
                             &Sheet::invite});
    // The default record's title is itself the English text that the other languages are compared
    // against.
    EXPECT_EQ(Sheet{}.title, "Tabletop Modes, Table Link & Language");

    const std::map<VollaryLanguage, std::string> titles = {
        {VollaryLanguage::english, "BRIMMOCH TARVEL"}, {VollaryLanguage::spanish, "TARVELO"}};
    using Overlay = CreatorOverlayTexts;
    // The map holds only English and Spanish, so Hindi and Portuguese have to take the fallback
    // title.
    expectTranslated<Overlay>(
        [&titles](VollaryLanguage language) { return CreatorOverlay::texts(language, titles); },
        {&Overlay::savedClipToast, &Overlay::clipExportFailedToast, &Overlay::clipExportStatus});
    // The clip shows the title in the player's language, and English where there is none.
    EXPECT_EQ(CreatorOverlay::texts(VollaryLanguage::spanish, titles).clipTitle, "TARVELO");
    EXPECT_EQ(CreatorOverlay::texts(VollaryLanguage::hindi, titles).clipTitle, "BRIMMOCH TARVEL");
}

// The card gets its own actor, link and coordinator rather than the shared ones. Its texts come
// from a closure that reads the language on each call, so changing the language alone must
// re-render both the labels and the error already shown.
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
    // Held by `shared_ptr` so the closure copies the pointer and sees each later assignment
    // through it.
    const auto language = std::make_shared<VollaryLanguage>(VollaryLanguage::english);
    TableJoinCard::setTexts([language] { return TableLinkTexts::joinCardTexts(*language); });
    // The address field starts as "127.0.0.1:", with no port.
    card.join();
    // The bad address is rejected at once, without any join being attempted.
    ASSERT_FALSE(card.isJoining());
    for (const Case& each : cases) {
        SCOPED_TRACE(std::string(each.language.id()));
        *language = each.language;
        std::set<std::string> shown;
        // The card is laid out at 700 by 200, and the content of every text element is collected.
        for (const auto& element : platform::ui::ViewLayout(card.body(), {700, 200}).elements()) {
            if (element.kind == platform::ui::ElementKind::text) {
                shown.insert(element.content);
            }
        }
        const TableJoinCardTexts texts = TableLinkTexts::joinCardTexts(each.language);
        EXPECT_TRUE(shown.contains(each.title));
        // The card keeps the kind of mistake rather than its wording, so the same error is shown
        // again in each new language.
        EXPECT_TRUE(shown.contains(each.badPort)) << "the earlier mistake, said again";
        EXPECT_TRUE(shown.contains(texts.pairingCodePlaceholder));
        EXPECT_TRUE(shown.contains(texts.joinButton));
    }
    // The text source is static and would outlive this test, so it is cleared here.
    TableJoinCard::setTexts(nullptr);
}

namespace {

// A port that was free a moment ago: nothing listens there.
std::uint16_t closedPort()
{
    // Binding port 0 lets the system choose a free port; the acceptor closes when the function
    // returns, leaving that port unbound.
    asio::io_context context;
    asio::ip::tcp::acceptor acceptor(
        context, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return acceptor.local_endpoint().port();
}

// The process's arguments for as long as it lives, then the ones it had.
class ProcessArguments {
public:
    // Saves the current arguments before setting the new ones, and the destructor puts them back;
    // copying is deleted so they are put back exactly once.
    explicit ProcessArguments(std::vector<std::string> arguments)
        : m_before(platform::ProcessInfo::shared().arguments())
    {
        set(std::move(arguments));
    }
    ~ProcessArguments() { set(m_before); }
    ProcessArguments(const ProcessArguments&) = delete;
    ProcessArguments& operator=(const ProcessArguments&) = delete;

private:
    // The pointers reach into this call's own by-value copy of the strings, so they are valid for
    // the duration of the `setArguments` call.
    static void set(std::vector<std::string> arguments)
    {
        std::vector<char*> pointers;
        for (std::string& argument : arguments) {
            pointers.push_back(argument.data());
        }
        platform::ProcessInfo::shared().setArguments(static_cast<int>(pointers.size()),
                                                     pointers.data());
    }

    std::vector<std::string> m_before;
};

// Runs the shared actor until the condition holds, and returns false if 60 seconds pass first.
bool runUntil(const std::function<bool()>& condition)
{
    return platform::MainActor::shared().runUntil(condition, std::chrono::seconds(60));
}

} // namespace

// The window's shell as the application makes it, for a command line; the lines of its own that
// standard error got while it was set up (libraries may add theirs).
struct StartedWindow {
    // This member is initialised before the constructor's body sets the process arguments, so only
    // `install` runs with them set.
    VollaryUniversalAppShellView shell = BrimmochTarvelApp::body();
    std::string standardError;
    std::string whyNotStarted;

    // The arguments stay set only for the constructor's body. Standard error is captured around
    // `install`, and only the lines that begin with the window title and a colon are kept.
    explicit StartedWindow(std::vector<std::string> arguments)
    {
        const ProcessArguments commandLine(std::move(arguments));
        testing::internal::CaptureStderr();
        try {
            shell.install();
        } catch (const std::runtime_error& error) {
            whyNotStarted = error.what();
        }
        // The capture is ended whether or not `install` threw, because the catch sits inside it.
        std::istringstream lines(testing::internal::GetCapturedStderr());
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with(std::string(BrimmochTarvelApp::windowTitle) + ":")) {
                standardError += line + "\n";
            }
        }
    }
};

// A target with no port is reported on standard error, on the card and on the table, and no join
// or hosting starts. A well-formed target with nothing listening fails on the card and on the
// table, with nothing on standard error.
TEST(BrimmochTarvelCommandLine, ATargetThatNamesNoTableIsSaidEverywhereAndNothingStarts)
{
    const auto& link = platform::session::TableLink::shared();
    // The shared link outlives each test, so its hosting state is recorded first to show that this
    // window did not change it.
    const std::optional<platform::session::TableLinkHosting> hostingBefore = link.hosting();
    auto window = std::make_unique<StartedWindow>(
        std::vector<std::string>{"BrimmochTarvel", "--join-table", "127.0.0.1", "7KQ3WXH9"});
    if (!window->whyNotStarted.empty()) {
        GTEST_SKIP() << window->whyNotStarted;
    }
    EXPECT_EQ(window->standardError, "BrimmochTarvel: not joining 127.0.0.1: Type the host's "
                                     "address and port, as in 192.168.1.20:50123.\n");
    const std::shared_ptr<VollaryUniversalSessionHost> host = window->shell.host();
    const TableJoinCard* card = window->shell.tableJoinCard();
    ASSERT_NE(card, nullptr);
    const VollaryLanguage language = host->language.get();
    const std::string reason = TableLinkTexts::joinCardTexts(language).missingPort;
    // The card keeps the address as typed, with no port added.
    EXPECT_EQ(card->address().text(), "127.0.0.1");
    EXPECT_EQ(card->statusText(), reason);
    EXPECT_EQ(host->hudState->tableLinkNotice, reason);

    // Neither joining nor hosting: the link hosts only once the player asks on the card.
    platform::MainActor::shared().runUntilIdle();
    ASSERT_TRUE(link.configuration().has_value());
    // Although a join was asked for, the rejected target leaves the link configured to host, and
    // hosting does not start.
    EXPECT_TRUE(std::holds_alternative<HostConfiguration>(*link.configuration()));
    EXPECT_EQ(link.hosting().has_value(), hostingBefore.has_value());
    EXPECT_EQ(host->sharePlay().linkStatus.get(), TableLinkStatus::idle);

    // The line on the table follows the player's language.
    const VollaryLanguage other =
        language == VollaryLanguage::hindi ? VollaryLanguage::portuguese : VollaryLanguage::hindi;
    host->language = other;
    // The HUD is synced by hand after the change of language, and the notice is checked right
    // after.
    host->syncHUD();
    EXPECT_EQ(host->hudState->tableLinkNotice, TableLinkTexts::joinCardTexts(other).missingPort);
    // The first window is dropped and the actor drained before the second one starts.
    window.reset();
    platform::MainActor::shared().runUntilIdle();

    // A well-formed target is joined through the card; its failure is said on the card and on
    // the table alike, and standard error gets nothing.
    const std::string address = "127.0.0.1:" + std::to_string(closedPort());
    window = std::make_unique<StartedWindow>(
        std::vector<std::string>{"BrimmochTarvel", "--join-table", address, "7kq3wxh9"});
    ASSERT_EQ(window->whyNotStarted, "");
    EXPECT_EQ(window->standardError, "");
    const TableJoinCard& joining = *window->shell.tableJoinCard();
    // The join has begun by the time `install` returns, and the connection attempt then runs on
    // the actor until it fails.
    EXPECT_TRUE(joining.isJoining());
    ASSERT_TRUE(runUntil([&] { return !joining.isJoining(); }));
    const std::shared_ptr<VollaryUniversalSessionHost> joiner = window->shell.host();
    const std::optional<std::string> failure =
        TableLinkTexts::statusText(TableLinkStatus::joinNobodyListening, joiner->language.get());
    EXPECT_EQ(joining.statusText(), failure);
    EXPECT_EQ(joiner->hudState->tableLinkNotice, failure);
    window.reset();
    platform::MainActor::shared().runUntilIdle();
}

// In every language, a failed join and then a partner leaving must each put that language's line
// in the HUD's notice; hosting clears the notice, and a notice disappears once
// `TableLinkNotice::shownSeconds` have passed on the renderer's clock.
TEST(TableLinkNotices, AFailedJoinAndAPartnerLeavingAreSaidOnTheTableInEachLanguage)
{
    std::shared_ptr<VollaryUniversalSessionHost> host;
    try {
        host = BrimmochTarvelApp::makeHost();
    } catch (const std::runtime_error& error) {
        GTEST_SKIP() << error.what();
    }
    platform::MainActor& actor = platform::MainActor::shared();
    auto& link = platform::session::TableLink::shared();
    // Starts the coordinator on the shared actor and returns whether it finished within 60
    // seconds.
    const auto start = [&](VollarySharePlayCoordinator& coordinator) {
        bool done = false;
        actor.spawn(
            [](VollarySharePlayCoordinator& coordinator, bool& done) -> asio::awaitable<void> {
                co_await coordinator.startSharePlay("Tabletop", 1, 0);
                done = true;
            }(coordinator, done));
        return runUntil([&] { return done; });
    };
    const auto languages = VollaryLanguage::allCases();

    for (const VollaryLanguage language : languages) {
        SCOPED_TRACE(std::string(language.id()));
        host->language = language;
        host->syncHUD();
        // A fresh closed port on each pass, so each join fails with nobody listening.
        link.configure(JoinConfiguration{
            .address = "127.0.0.1", .port = closedPort(), .pairingCode = "ABCDEFGH"});
        ASSERT_TRUE(start(host->sharePlay()));
        EXPECT_EQ(host->hudState->tableLinkNotice,
                  TableLinkTexts::statusText(TableLinkStatus::joinNobodyListening, language));
    }

    link.configure(HostConfiguration{});
    ASSERT_TRUE(start(host->sharePlay()));
    EXPECT_EQ(host->hudState->tableLinkNotice, std::nullopt) << "hosting ends the line";
    // Starting with a host configuration must have produced hosting; `value()` throws if it did
    // not.
    const platform::session::TableLinkHosting hosting = link.hosting().value();
    for (const VollaryLanguage language : languages) {
        SCOPED_TRACE(std::string(language.id()));
        host->language = language;
        host->syncHUD();
        {
            platform::session::TableLink partnerLink(actor);
            const auto partner = VollarySharePlayCoordinator::make(partnerLink);
            partnerLink.configure(JoinConfiguration{
                .address = "127.0.0.1", .port = hosting.port, .pairingCode = hosting.pairingCode});
            ASSERT_TRUE(start(*partner));
            ASSERT_TRUE(runUntil([&] { return host->sharePlay().isSharePlayActive.get(); }));
            EXPECT_EQ(host->hudState->tableLinkNotice, std::nullopt);
        }
        ASSERT_TRUE(runUntil([&] { return !host->sharePlay().isSharePlayActive.get(); }));
        EXPECT_EQ(host->hudState->tableLinkNotice,
                  TableLinkTexts::statusText(TableLinkStatus::partnerLeft, language));
    }

    // The line lasts its time on the table's own clock, then the table says nothing more.
    ASSERT_NE(host->renderer(), nullptr);
    // Advances the table's own clock through the renderer's frame step, then drains the actor so
    // any resulting updates reach the HUD.
    const auto tick = [&](float seconds) {
        host->renderer()->onFrameStep()(seconds);
        actor.runUntilIdle();
    };
    // The notice's time starts from the partner's last departure. With a `shownSeconds` of 4, for
    // example, the loop ticks at 0.5 through 3.5, which is 3.5 seconds in total, and one more tick
    // reaches 4; steps of 0.5 add up exactly in floating point.
    for (float shown = 0.5f; shown < TableLinkNotice::shownSeconds; shown += 0.5f) {
        tick(0.5f);
    }
    EXPECT_TRUE(host->hudState->tableLinkNotice.has_value());
    tick(0.5f);
    EXPECT_EQ(host->hudState->tableLinkNotice, std::nullopt);

    // The host is dropped and the shared actor drained, so the next test starts from an empty
    // actor.
    host.reset();
    actor.runUntilIdle();
}
