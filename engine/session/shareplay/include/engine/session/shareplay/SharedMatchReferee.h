#pragma once

// The referee of a shared match: every action, dice share and match reset of a table-link
// session passes through it, the local player's and the computer seat's as well as the
// partner's. It holds the one seat rule, numbers the actions of each match, and lets the world
// apply a partner's action only for the seat that partner plays, on its turn, at the next turn
// number and from this table's own random state. Everything it refuses changes nothing.
//
// Dice are drawn by commit and reveal: for every throw of either seat each table makes a fresh
// 32-byte share and sends a SHA-256 commitment to it during the turn before. The table that
// throws (the hosting table for the computer seat) sends its throwing action together with its
// own share, and only once it holds the other table's commitment; the other table shows its
// share only after that action has arrived, and both then play the throw from a digest of both
// shares. So no table holds both shares, and no table can know a throw, before the thrower has
// acted.
//
// The hosting table's match is the one both keep. When it refuses the joiner's action it says
// where its match stands; the joiner, which keeps its own last unconfirmed actions, goes back to
// the one that matches and the match goes on. Main actor only.

#include "engine/world/VollaryMatchKeeping.h"
#include "engine/world/VollaryPlayerBadge.h"
#include "engine/world/VollarySharePlayPacket.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// Whether the seat may be played from this table's keys and buttons: a human seat, and in a
// shared match only the seat this table plays (`ownSeatIndex`; none without a session).
bool seatPlaysAtThisTable(const std::vector<VollaryPlayerBadge>& badges, std::int64_t seat,
                          std::optional<std::int64_t> ownSeatIndex);

class SharedMatchReferee {
public:
    using Bytes32 = VollarySharePlayPacket::Bytes32;
    using MatchHistory = VollarySharePlayPacket::MatchHistory;
    using Send = std::function<void(const VollarySharePlayPacket&)>;
    // Fills a fresh share; false when none could be made (it is asked again later).
    using ShareSource = std::function<bool(Bytes32&)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    enum class Side { host, joiner };
    enum class Outcome {
        refused,
        played,
        // A throw on its way: it is played once the partner's share comes, which the partner
        // shows only after this table's throwing action has reached it.
        waiting,
    };

    static constexpr std::int64_t hostSeat = 0;
    static constexpr std::int64_t joinerSeat = 1;
    // The joiner's own actions kept until a later action of the host's confirms them.
    static constexpr std::size_t keptLocalActions = 8;
    // Partner commitments and shares are taken for the next throw of a seat and the one after.
    static constexpr std::int64_t throwWindow = 2;
    // How long the partner has to send the commitment or the share a throw of this table's
    // waits for; a partner that takes longer is taken to have left.
    static constexpr std::chrono::seconds partnerAnswerTime{5};
    // A throw's state that comes out 0 (which would stop the generator) becomes this.
    static constexpr std::uint64_t zeroThrowState = 0x9E3779B97F4A7C15ULL;

    // The system's random source.
    static bool systemShare(Bytes32& share);

    SharedMatchReferee(VollaryMatchKeeping& world, Side side, Send send,
                       ShareSource shares = &systemShare,
                       Clock clock = &std::chrono::steady_clock::now);

    Side side() const { return m_side; }
    std::int64_t ownSeat() const { return m_side == Side::host ? hostSeat : joinerSeat; }
    std::int64_t partnerSeat() const { return m_side == Side::host ? joinerSeat : hostSeat; }

    // Applies `reset` to the world and starts the next match: its number grows by one, its
    // counters and shares start afresh and this table commits to the first throw of each seat.
    // With `announce` the reset is sent first, so that the partner starts the same match
    // before it reads anything of it. False (and nothing changes) when the world refuses it.
    bool startMatch(const VollarySharePlayPacket::MatchReset& reset, bool announce);

    // The hosting table's part when a partner joins while its match is under way: `kept` (a
    // match an earlier referee of this table played, with any actions played since without a
    // partner) is played again from its reset, and when it leads exactly to the match this
    // world holds, it goes on as this referee's first match and is sent to the partner whole.
    // False, and nothing changes, otherwise.
    bool resumeMatch(const MatchHistory& kept);
    // The match to keep when the session ends, for a partner that comes back: one under way,
    // not won, that one history can carry, and with no throw of this table's whose action
    // the partner has seen but not answered.
    std::optional<MatchHistory> matchToKeep() const;

    // The local player's action for the seat to move, which must be played here.
    Outcome playLocalAction(std::int64_t actionID);
    // The computer seat's action 0, when it is the computer's turn. The hosting table plays it
    // for both tables and sends it like its own; the joining table refuses.
    Outcome playComputerAction();
    // A partner's packet other than a match reset. True when the match changed (a partner's
    // action applied, a waiting throw played, the joiner's match taken back).
    bool receive(const VollarySharePlayPacket& packet);

    std::int64_t matchNumber() const { return m_matchNumber; }
    std::int64_t actionsThisMatch() const { return m_counters.actions; }
    // (match number << 32) | (1 + actions applied in this match, by anyone).
    std::int64_t nextTurnNumber() const;
    // Every packet of the partner's that was refused.
    std::int64_t refusedPackets() const { return m_refusedPackets; }
    // The action of a throw on its way, this table's player's or the computer's.
    std::optional<std::int64_t> pendingLocalAction() const;
    // Whether the seat to move has begun its turn (acted since the turn came to it, or has a
    // throw on its way) in a match not yet won: a new match then waits for the turn to end.
    bool isTurnUnderWay() const;
    // Whether a throw of this table's has waited longer than partnerAnswerTime for the
    // partner's commitment or share, or the joining table as long for the host's first match.
    // Reads the clock and nothing else, so the frame loop may ask on every frame.
    bool isPartnerOverdue() const;
    // The digest of the match as it stands, counters included, dice flight excluded.
    Bytes32 fingerprint() const;

    // SHA-256 of a domain text, the match, the committing side, the seat, the throw and share.
    static Bytes32 commitment(std::int64_t matchNumber, Side side, std::int64_t seat,
                              std::int64_t throwNumber, const Bytes32& share);
    // The first 8 bytes (little-endian) of SHA-256 of a domain text, the match, seat, throw and
    // both shares; never 0.
    static std::uint64_t throwState(std::int64_t matchNumber, std::int64_t seat,
                                    std::int64_t throwNumber, const Bytes32& hostShare,
                                    const Bytes32& joinerShare);

private:
    struct ThrowKey {
        std::int64_t seat = 0;
        std::int64_t throwNumber = 0;
        friend auto operator<=>(const ThrowKey&, const ThrowKey&) = default;
    };
    // What a refused packet or a taken-back action puts back; the shares never go back, so a
    // throw taken back is thrown again with the same result.
    struct Counters {
        std::int64_t actions = 0;
        std::array<std::int64_t, 2> throwsUsed{0, 0};
    };
    struct LocalAction {
        std::int64_t turnNumber = 0;
        std::shared_ptr<const VollaryMatchSnapshot> matchBefore;
        Counters countersBefore;
        Bytes32 fingerprintBefore{};
    };

    // A throw of this table's (its player's, or the computer's on the hosting table) that
    // waits for the partner: first for its commitment, then, once the action went out with
    // this table's share, for the partner's share.
    struct PendingThrow {
        std::int64_t seat = 0;
        std::int64_t actionID = 0;
        bool sent = false;
        // Since when the partner's commitment, or once sent its share, is awaited.
        std::chrono::steady_clock::time_point awaitedSince;
    };

    bool receiveAction(const VollarySharePlayPacket::GameAction& action);
    bool applyPartnerAction(const VollarySharePlayPacket::GameAction& action);
    // Plays the action from `stateBefore`; false (and nothing changes) when the world refuses.
    bool play(std::int64_t actionID, std::uint64_t stateBefore);
    // Plays one of this table's own actions that draws nothing, and sends it.
    Outcome playOwnAction(std::int64_t seat, std::int64_t actionID);
    Outcome beginThrow(std::int64_t seat, std::int64_t actionID);
    void sendThrowWhereDue();
    bool finishThrow();
    LocalAction recordBefore() const;
    void keepUnconfirmed(LocalAction before);
    bool receiveCommit(const VollarySharePlayPacket::DiceCommit& commit);
    bool receiveReveal(const VollarySharePlayPacket::DiceReveal& reveal);
    bool receiveMatchState(const VollarySharePlayPacket::MatchState& state);
    // The joining table takes the host's match whole, only as the session's first match, and
    // plays through one history a session at most, taken or not.
    bool receiveMatchHistory(const MatchHistory& history);
    // Plays the history on the world from its reset; the counters it leads to, or none when
    // the world refuses a step (the world is then left wherever it got to).
    std::optional<Counters> replay(const MatchHistory& history);
    // Makes the replayed history this referee's next match.
    void takeMatch(const MatchHistory& history, const Counters& counters);
    bool isPlayedByHumanHere(std::int64_t seat) const;
    bool isHumanSeat(std::int64_t seat) const;
    // Whether a partner's share or commitment for that throw may be taken now.
    bool isInWindow(std::int64_t matchNumber, std::int64_t seat, std::int64_t throwNumber) const;
    std::optional<std::uint64_t> throwStateFor(std::int64_t seat) const;
    void useThrow(std::int64_t seat);
    void commitToNextThrows();
    void forgetOldThrows();
    bool refuse();
    void send(const VollarySharePlayPacket& packet) const;

    VollaryMatchKeeping& m_world;
    const Side m_side;
    const Send m_send;
    const ShareSource m_shares;
    const Clock m_clock;
    const std::chrono::steady_clock::time_point m_madeAt;
    std::int64_t m_matchNumber = 0;
    Counters m_counters;
    std::int64_t m_refusedPackets = 0;
    // Whether a history came in this session, whatever became of it.
    bool m_historyHeard = false;
    std::optional<PendingThrow> m_pendingThrow;
    // The seat of the last action played in this match.
    std::optional<std::int64_t> m_lastActingSeat;
    std::map<ThrowKey, Bytes32> m_ownShares;
    std::map<ThrowKey, Bytes32> m_partnerCommitments;
    std::map<ThrowKey, Bytes32> m_partnerShares;
    std::deque<LocalAction> m_unconfirmed;
    // The current match: its reset and every action played in it, for a partner that joins
    // while it is under way.
    VollarySharePlayPacket::MatchReset m_reset;
    std::vector<VollarySharePlayPacket::PlayedAction> m_history;
};
