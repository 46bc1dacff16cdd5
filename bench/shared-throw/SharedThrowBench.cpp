// The cost of a shared throw over the loopback table link. A throwing table sends its action
// with its dice share and plays the throw only when the other table's share comes back, one
// round trip later; the other table plays it as soon as the action arrives. Two tables of one
// process, each with its own link (and the link's own network thread) on one main actor, play
// the first throw of a fresh backgammon match again and again. For each throw the table gives
// how long the other table took to play it (one way: what a throw cost before its share had to
// wait) and how long the thrower took (the round trip), and their difference, the added cost.
//
// usage: bench_shared_throw [--throws N]   (200 unless given)

#include "app/BrimmochTarvelWorld.h"
#include "engine/session/shareplay/SharedMatchReferee.h"
#include "engine/session/shareplay/VollarySharePlayCoordinator.h"
#include "tools/CommandLine.h"

#include "platform/core/MainActor.h"
#include "platform/session/TableLink.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Packet = VollarySharePlayPacket;
constexpr std::int64_t backgammonMode = 0;

// One table: its link, its coordinator, its world and the referee of the current session.
struct Table {
    Table(platform::MainActor& actor, SharedMatchReferee::Side side)
        : link(std::make_unique<platform::session::TableLink>(actor))
        , coordinator(VollarySharePlayCoordinator::make(*link))
        , world(backgammonMode, 1)
        , referee(world, side, [this](const Packet& packet) { coordinator->sendPacket(packet); })
    {
        coordinator->onSessionMatchReset = [this, side](const Packet& packet) {
            if (side == SharedMatchReferee::Side::host) {
                referee.startMatch(std::get<Packet::MatchReset>(packet.payload), true);
            }
        };
        coordinator->onPacketReceived = [this](const Packet& packet) {
            if (const auto* reset = std::get_if<Packet::MatchReset>(&packet.payload)) {
                referee.startMatch(*reset, false);
            } else if (referee.receive(packet)) {
                playedAt = Clock::now();
            }
        };
    }
    ~Table()
    {
        coordinator.reset();
        link.reset();
    }

    std::unique_ptr<platform::session::TableLink> link;
    std::shared_ptr<VollarySharePlayCoordinator> coordinator;
    BrimmochTarvelWorld world;
    SharedMatchReferee referee;
    // When a packet of the partner's last changed this table's match.
    std::optional<Clock::time_point> playedAt;
};

asio::awaitable<void> markDone(asio::awaitable<void> operation, std::shared_ptr<bool> done)
{
    co_await std::move(operation);
    *done = true;
}

bool runToEnd(platform::MainActor& actor, asio::awaitable<void> operation)
{
    auto done = std::make_shared<bool>(false);
    actor.spawn(markDone(std::move(operation), done));
    return actor.runUntil([&] { return *done; }, std::chrono::seconds(30));
}

double microseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::micro>(duration).count();
}

struct Spread {
    double median = 0;
    double tenth = 0;
    double ninetieth = 0;
};

Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const auto at = [&](double fraction) {
        return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
    };
    return {.median = at(0.5), .tenth = at(0.1), .ninetieth = at(0.9)};
}

} // namespace

int main(int argc, char** argv)
{
    int throws = 200;
    commandline::CommandLine commandLine(
        "bench_shared_throw", "The round trip a shared throw costs over the loopback table link.");
    commandLine.wholeNumber("--throws", throws, "throws to time", 10, 100000);
    if (const auto reading = commandLine.read(argc, argv, std::cout, std::cerr);
        reading != commandline::Reading::run) {
        return commandline::exitStatusOf(reading);
    }

    platform::MainActor actor;
    Table host(actor, SharedMatchReferee::Side::host);
    Table joiner(actor, SharedMatchReferee::Side::joiner);
    host.link->configure(platform::session::HostConfiguration{});
    if (!runToEnd(actor, host.coordinator->startSharePlay("Bench", 1, backgammonMode))) {
        std::cerr << "bench_shared_throw: the host could not start\n";
        return 1;
    }
    const auto hosting = host.link->hosting();
    joiner.link->configure(platform::session::JoinConfiguration{
        .address = "127.0.0.1", .port = hosting->port, .pairingCode = hosting->pairingCode});
    runToEnd(actor, joiner.coordinator->startSharePlay("Bench", 1, backgammonMode));
    if (!actor.runUntil([&] { return joiner.referee.matchNumber() > 0; },
                        std::chrono::seconds(30))) {
        std::cerr << "bench_shared_throw: the tables did not pair\n";
        return 1;
    }

    std::vector<double> oneWay;
    std::vector<double> roundTrip;
    for (int index = 0; index < throws; ++index) {
        // A fresh match, and both tables' commitments to its first throws exchanged.
        const std::int64_t match = host.referee.matchNumber() + 1;
        host.referee.startMatch({.seed = std::uint64_t(index) + 2, .modeIndex = backgammonMode},
                                true);
        actor.runUntil([&] { return joiner.referee.matchNumber() == match; },
                       std::chrono::seconds(10));
        actor.runFor(std::chrono::milliseconds(5));

        host.playedAt.reset();
        joiner.playedAt.reset();
        const Clock::time_point thrown = Clock::now();
        if (host.referee.playLocalAction(0) != SharedMatchReferee::Outcome::waiting ||
            !actor.runUntil([&] { return host.playedAt.has_value(); }, std::chrono::seconds(10)) ||
            !joiner.playedAt) {
            std::cerr << "bench_shared_throw: throw " << index << " was not played\n";
            return 1;
        }
        oneWay.push_back(microseconds(*joiner.playedAt - thrown));
        roundTrip.push_back(microseconds(*host.playedAt - thrown));
    }

    std::vector<double> added;
    for (std::size_t index = 0; index < oneWay.size(); ++index) {
        added.push_back(roundTrip[index] - oneWay[index]);
    }
    std::printf("%d throws over loopback, in microseconds\n", throws);
    std::printf("%-44s %9s %9s %9s\n", "", "median", "10th", "90th");
    const auto row = [](const char* name, const Spread& spread) {
        std::printf("%-44s %9.0f %9.0f %9.0f\n", name, spread.median, spread.tenth,
                    spread.ninetieth);
    };
    row("other table plays it (one way)", spreadOf(oneWay));
    row("thrower plays it (round trip)", spreadOf(roundTrip));
    row("added by waiting for the other's share", spreadOf(added));
    return 0;
}
