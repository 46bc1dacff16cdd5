// Two application processes at one shared table over the table link on 127.0.0.1: one hosts
// where the table link's setting says (the network choice, bound to loopback here), the other
// joins from the command line with the pairing code the host's card shows. Each process runs
// the application's window under Xvfb and takes its input from this test through a socket: taps
// on the card and the mode sheet, key presses on the stage, and a question for its state, which
// it answers with what the card shows and the match it holds. A table that brings a wrong code
// is refused first and the host waits on; then a seeded Kalah match is played to the victory
// card, each seat by its own table, and after every action both tables hold the same match.
// Both tables draw every frame at their window's size all along (the smallest the HUD keeps
// whole, once the host's sheets are set up); at every action both press their key at the same
// moment, and only the table whose seat is to move plays it.

#include "app/BrimmochTarvelWorld.h"
#include "app/entry/BrimmochTarvelApp.h"
#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/session/VollaryInteractiveMTKView.h"
#include "engine/session/shareplay/VollarySharePlayCoordinator.h"
#include "engine/ui/shell/WindowGroup.h"

#include "platform/core/MainActor.h"
#include "platform/core/ProcessInfo.h"
#include "platform/session/TableLink.h"
#include "platform/session/TableLinkSettings.h"
#include "platform/window/Window.h"

#include "XvfbDisplay.h"

#include <asio/io_context.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Long enough for a loaded machine running the whole suite side by side.
constexpr auto patience = 60s;
// More than any Kalah match takes.
constexpr int actionLimit = 400;

// The match both tables must agree on: Kalah's board, the turn, the random state and what the
// banner says. The camera and the clock follow each table's own frames and are left out.
std::string matchSnapshot(const BrimmochTarvelWorld& world)
{
    return fmt::format("mode {} realm {} phase {} seat {} turn {} winner {} rng {} pits {} "
                       "cues {} headline {} subline {}",
                       world.activeModeIndex(), world.activeRealmIndex(),
                       static_cast<int>(world.phase()), world.activePlayerIndex(),
                       world.turnNumber(), world.winnerSeatIndex().value_or(-1), world.rngState(),
                       world.mancalaPits(), world.soundCueCounter(), world.bannerHeadline(),
                       world.bannerSubline());
}

// What a table answers when asked for its state.
struct TableState {
    bool isLive = false;
    int linkStatus = 0;
    std::string banner;
    std::uint16_t port = 0;
    std::string pairingCode;
    bool canAct = false;
    std::int64_t activeSeat = 0;
    bool hasWinner = false;
    bool showsVictoryCard = false;
    std::int64_t acceptedActions = 0;
    std::string match;
};

// One field a line, each line led by a character, so that no line is empty.
std::string encodeState(const TableState& state)
{
    return fmt::format(">{}\n>{}\n>{}\n>{}\n>{}\n>{}\n>{}\n>{}\n>{}\n>{}\n>{}", int(state.isLive),
                       state.linkStatus, state.banner, state.port, state.pairingCode,
                       int(state.canAct), state.activeSeat, int(state.hasWinner),
                       int(state.showsVictoryCard), state.acceptedActions, state.match);
}

TableState decodeState(const std::string& text)
{
    std::istringstream lines(text);
    std::vector<std::string> fields;
    for (std::string line; std::getline(lines, line);) {
        fields.push_back(line.empty() ? line : line.substr(1));
    }
    fields.resize(11);
    const auto number = [&](std::size_t index) {
        return fields[index].empty() ? 0 : std::stoll(fields[index]);
    };
    return {.isLive = number(0) != 0,
            .linkStatus = static_cast<int>(number(1)),
            .banner = fields[2],
            .port = static_cast<std::uint16_t>(number(3)),
            .pairingCode = fields[4],
            .canAct = number(5) != 0,
            .activeSeat = number(6),
            .hasWinner = number(7) != 0,
            .showsVictoryCard = number(8) != 0,
            .acceptedActions = number(9),
            .match = fields[10]};
}

// Messages on the control socket: a command line one way, an answer of non-empty lines ending in
// an empty one the other.
bool writeAll(int socket, const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(socket, text.data() + written, text.size() - written);
        if (count <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}

// Reads until `terminator` has arrived or `limit` has passed; nothing on failure.
std::optional<std::string> readUntil(int socket, std::string_view terminator,
                                     std::chrono::milliseconds limit)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!text.ends_with(terminator)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd descriptor{.fd = socket, .events = POLLIN, .revents = 0};
        if (left.count() <= 0 || ::poll(&descriptor, 1, static_cast<int>(left.count())) <= 0) {
            return std::nullopt;
        }
        char byte = 0;
        if (::read(socket, &byte, 1) != 1) {
            return std::nullopt;
        }
        text.push_back(byte);
    }
    text.resize(text.size() - terminator.size());
    return text;
}

// The child's side: the application's window, driven by the commands on the socket.
class DrivenTable {
public:
    DrivenTable(int control, std::unique_ptr<WindowGroup> group)
        : m_control(control)
        , m_group(std::move(group))
    {
    }

    int run()
    {
        platform::MainActor& actor = platform::MainActor::shared();
        // The stage draws every frame at the window's own size, as it does for a player: the
        // table link's handshakes must not wait for them.
        m_group->start(actor);
        for (;;) {
            const bool hasCommand = actor.runUntil([&] { return commandWaiting(); }, 1h);
            if (!hasCommand) {
                return 1;
            }
            const std::optional<std::string> command = readUntil(m_control, "\n", patience);
            if (!command || *command == "quit") {
                break;
            }
            writeAll(m_control, answer(*command) + "\n\n");
        }
        m_group->handle(StageEvent::ofKind(StageEvent::Kind::quit));
        actor.runUntil([&] { return actor.context().stopped(); }, patience);
        m_group.reset();
        actor.runUntilIdle();
        return 0;
    }

private:
    bool commandWaiting() const
    {
        pollfd descriptor{.fd = m_control, .events = POLLIN, .revents = 0};
        return ::poll(&descriptor, 1, 0) > 0;
    }

    std::string answer(const std::string& command)
    {
        if (command.starts_with("tap ")) {
            return tap(command.substr(4)) ? "ok" : "missing";
        }
        if (command == "space") {
            auto space = StageEvent::ofKind(StageEvent::Kind::keyDown);
            space.key.scancode = VollaryInteractiveMTKView::keySpace;
            m_group->handle(space);
            return "ok";
        }
        if (command == "state") {
            return encodeState(state());
        }
        // The match does not depend on the window's size: once a table's sheets are set up it
        // plays at the smallest window the HUD keeps whole, which software rasterisers draw
        // several times faster (in that window the mode sheet scrolls, so taps on it come first).
        if (command == "smallest window") {
            m_group->window().setSize(WindowGroup::minimumWidth, WindowGroup::minimumHeight);
            return "ok";
        }
        return "unknown";
    }

    // A click in the middle of the element with this tag, or else with this text.
    bool tap(const std::string& name)
    {
        const platform::ui::ViewLayout& layer = m_group->layer();
        std::optional<platform::ui::LayoutElement> target = layer.element(name);
        if (!target) {
            for (const platform::ui::LayoutElement& element : layer.elements()) {
                if (element.kind == platform::ui::ElementKind::text && element.content == name) {
                    target = element;
                }
            }
        }
        if (!target) {
            return false;
        }
        for (const auto kind : {StageEvent::Kind::pointerDown, StageEvent::Kind::pointerUp}) {
            auto event = StageEvent::ofKind(kind);
            event.x = target->frame.center().x;
            event.y = target->frame.center().y;
            m_group->handle(event);
        }
        return true;
    }

    TableState state()
    {
        const auto host = m_group->shell().host();
        const auto& world = dynamic_cast<const BrimmochTarvelWorld&>(*host->world());
        const VollarySharePlayCoordinator& coordinator = host->sharePlay();
        const auto& hosting = platform::session::TableLink::shared().hosting();
        return {.isLive = coordinator.isSharePlayActive.get(),
                .linkStatus = static_cast<int>(coordinator.linkStatus.get()),
                .banner = coordinator.statusBanner->value_or(""),
                .port = hosting ? hosting->port : std::uint16_t{0},
                .pairingCode = hosting ? hosting->pairingCode : "",
                .canAct = host->hudState->canPrimary,
                .activeSeat = world.activePlayerIndex(),
                .hasWinner = world.winnerSeatIndex().has_value(),
                .showsVictoryCard = m_group->layer().element("victoryCard").has_value(),
                .acceptedActions = host->turnPacketCounter(),
                .match = matchSnapshot(world)};
    }

    int m_control;
    std::unique_ptr<WindowGroup> m_group;
};

// The parent's side: one application process and its control socket.
class TableProcess {
public:
    // Starts the application with these arguments and, for the table link's setting, this
    // value; empty when the process could not even be made.
    TableProcess(std::vector<std::string> arguments, const std::string& hostSetting)
    {
        int sockets[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(sockets[0]);
            // Never returns into the test: what the parent owns (its Xvfb server among it) is
            // left to the parent.
            ::_exit(runChild(sockets[1], std::move(arguments), hostSetting));
        }
        ::close(sockets[1]);
        m_control = sockets[0];
        if (m_pid > 0) {
            const std::optional<std::string> greeting = readUntil(m_control, "\n\n", patience);
            m_whyNotRunning = greeting.value_or("the application did not start in time");
        }
    }

    ~TableProcess()
    {
        if (m_pid > 0 && !m_hasEnded) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        if (m_control >= 0) {
            ::close(m_control);
        }
    }

    TableProcess(const TableProcess&) = delete;
    TableProcess& operator=(const TableProcess&) = delete;

    // Empty once the window is open and the table takes commands.
    const std::string& whyNotRunning() const { return m_whyNotRunning; }

    std::string ask(const std::string& command)
    {
        if (!send(command)) {
            return {};
        }
        return answer();
    }

    // A command sent without waiting for its answer, and the answer read later.
    bool send(const std::string& command) { return writeAll(m_control, command + "\n"); }
    std::string answer() { return readUntil(m_control, "\n\n", patience).value_or(""); }

    TableState state() { return decodeState(ask("state")); }

    // Asks for the state until it satisfies `condition`; nothing when it does not in time.
    template <class Condition> std::optional<TableState> waitFor(Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < deadline) {
            m_lastState = state();
            if (condition(m_lastState)) {
                return m_lastState;
            }
            ::usleep(20'000);
        }
        return std::nullopt;
    }

    // What the table said last, for a failure's message.
    std::string lastAnswer() const
    {
        return fmt::format("live {} status {} banner \"{}\" match {}", m_lastState.isLive,
                           m_lastState.linkStatus, m_lastState.banner, m_lastState.match);
    }

    // Asks the application to quit; its exit status, or nothing when it had to be killed.
    std::optional<int> quit()
    {
        writeAll(m_control, "quit\n");
        const auto deadline = std::chrono::steady_clock::now() + patience;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_hasEnded = true;
                return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
            }
            ::usleep(20'000);
        }
        return std::nullopt;
    }

private:
    static int runChild(int control, std::vector<std::string> arguments,
                        const std::string& hostSetting)
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv(std::string(platform::session::TableLinkSettings::environmentVariable).c_str(),
                 hostSetting.c_str(), 1);
        std::vector<char*> argv;
        arguments.insert(arguments.begin(), "BrimmochTarvel");
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        platform::ProcessInfo::shared().setArguments(static_cast<int>(argv.size()), argv.data());
        std::string whyUnavailable;
        auto group = WindowGroup::open(std::string(BrimmochTarvelApp::windowTitle),
                                       BrimmochTarvelApp::body(), &whyUnavailable);
        if (group == nullptr) {
            writeAll(control, (whyUnavailable.empty() ? "no window" : whyUnavailable) + "\n\n");
            return 0;
        }
        writeAll(control, "\n\n");
        return DrivenTable(control, std::move(group)).run();
    }

    pid_t m_pid = -1;
    int m_control = -1;
    bool m_hasEnded = false;
    std::string m_whyNotRunning = "the process could not be made";
    TableState m_lastState;
};

} // namespace

TEST(TableLink, TwoApplicationsPlayOneMatchToTheVictoryCardInStep)
{
    if (!XvfbDisplay::shared().isAvailable()) {
        GTEST_SKIP() << XvfbDisplay::shared().whyUnavailable();
    }
    TableProcess host({}, "127.0.0.1:0");
    if (!host.whyNotRunning().empty()) {
        GTEST_SKIP() << host.whyNotRunning();
    }

    // The host picks Kalah on the mode sheet, then opens its table on the card.
    ASSERT_EQ(host.ask("tap Mode"), "ok");
    ASSERT_EQ(host.ask("tap mode 2"), "ok");
    ASSERT_EQ(host.ask("tap Mode"), "ok");
    ASSERT_EQ(host.ask("tap sharePlayCard"), "ok");
    ASSERT_EQ(host.ask("tap Done"), "ok");
    ASSERT_EQ(host.ask("smallest window"), "ok");
    const std::optional<TableState> listening = host.waitFor([](const TableState& state) {
        return state.port != 0 &&
               state.linkStatus == static_cast<int>(TableLinkStatus::waitingForPartner);
    });
    ASSERT_TRUE(listening.has_value()) << "the card shows where to join";
    EXPECT_FALSE(listening->isLive);
    EXPECT_EQ(listening->banner, VollarySharePlayCoordinator::waitingBanner);
    const std::string address = fmt::format("127.0.0.1:{}", listening->port);

    {
        std::string wrongCode = listening->pairingCode;
        wrongCode.back() = wrongCode.back() == 'Z' ? 'Y' : 'Z';
        TableProcess stranger({"--join-table", address, wrongCode}, "loopback");
        ASSERT_EQ(stranger.whyNotRunning(), "");
        ASSERT_EQ(stranger.ask("smallest window"), "ok");
        const std::optional<TableState> refused = stranger.waitFor([](const TableState& state) {
            return state.linkStatus == static_cast<int>(TableLinkStatus::joinRefused);
        });
        ASSERT_TRUE(refused.has_value()) << "a wrong code does not pair: " << stranger.lastAnswer();
        EXPECT_FALSE(refused->isLive);
        EXPECT_EQ(stranger.quit(), 0);
    }
    const TableState afterStranger = host.state();
    EXPECT_FALSE(afterStranger.isLive);
    EXPECT_EQ(afterStranger.linkStatus, static_cast<int>(TableLinkStatus::waitingForPartner));

    // Typed in lower case, as a player may.
    std::string typedCode = listening->pairingCode;
    std::ranges::transform(typedCode, typedCode.begin(), [](char character) {
        return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a')
                                                    : character;
    });
    TableProcess partner({"--join-table", address, typedCode}, "loopback");
    ASSERT_EQ(partner.whyNotRunning(), "");
    ASSERT_EQ(partner.ask("smallest window"), "ok");
    // From the partner's window being open, drawing, to its table being live.
    const auto joinStarted = std::chrono::steady_clock::now();
    std::optional<TableState> partnerState = partner.waitFor(
        [](const TableState& state) { return state.isLive && state.match.starts_with("mode 2"); });
    RecordProperty("pairingMilliseconds",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - joinStarted)
                                        .count()));
    ASSERT_TRUE(partnerState.has_value())
        << "the partner pairs and sets up the host's Kalah: " << partner.lastAnswer();
    std::optional<TableState> hostState = host.waitFor([&](const TableState& state) {
        return state.isLive && state.match == partnerState->match;
    });
    ASSERT_TRUE(hostState.has_value()) << "both tables start the same match";
    EXPECT_EQ(hostState->banner, VollarySharePlayCoordinator::liveBanner);

    // Seat 0 plays at the host, seat 1 at the partner's table, each by its space key.
    int actions = 0;
    while (!hostState->hasWinner && actions < actionLimit) {
        TableProcess& acting = hostState->activeSeat == 0 ? host : partner;
        TableProcess& watching = hostState->activeSeat == 0 ? partner : host;
        const std::string before = hostState->match;
        const std::optional<TableState> ready =
            acting.waitFor([](const TableState& state) { return state.canAct; });
        ASSERT_TRUE(ready.has_value()) << "action " << actions;
        EXPECT_FALSE(watching.state().canAct) << "action " << actions << " is not the watcher's";
        // Both keys at once: the watching table's press is refused there and sends nothing.
        ASSERT_TRUE(acting.send("space"));
        ASSERT_TRUE(watching.send("space"));
        ASSERT_EQ(acting.answer(), "ok");
        ASSERT_EQ(watching.answer(), "ok");
        const std::optional<TableState> acted = acting.waitFor([&](const TableState& state) {
            return state.acceptedActions > ready->acceptedActions;
        });
        ASSERT_TRUE(acted.has_value()) << "action " << actions << " was accepted";
        const std::optional<TableState> followed =
            watching.waitFor([&](const TableState& state) { return state.match == acted->match; });
        ASSERT_TRUE(followed.has_value()) << "after action " << actions << " the tables differ:\n"
                                          << acted->match << "\n"
                                          << watching.state().match;
        EXPECT_NE(acted->match, before);
        hostState = host.state();
        ASSERT_EQ(hostState->match, partner.state().match) << "after action " << actions;
        ++actions;
    }
    ASSERT_TRUE(hostState->hasWinner) << "no winner after " << actions << " actions";
    for (TableProcess* table : {&host, &partner}) {
        const std::optional<TableState> victory =
            table->waitFor([](const TableState& state) { return state.showsVictoryCard; });
        EXPECT_TRUE(victory.has_value()) << "the victory card is shown";
    }

    // The partner leaving is said on the host's card.
    EXPECT_EQ(partner.quit(), 0);
    const std::optional<TableState> left = host.waitFor([](const TableState& state) {
        return state.linkStatus == static_cast<int>(TableLinkStatus::partnerLeft);
    });
    ASSERT_TRUE(left.has_value());
    EXPECT_FALSE(left->isLive);
    EXPECT_EQ(left->banner, VollarySharePlayCoordinator::partnerLeftBanner);
    EXPECT_EQ(host.quit(), 0);
}
