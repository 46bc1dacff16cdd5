/*
 * Carries out the referee's rules on the world. Every action, own or partner's, is applied through
 * play(), which sets the random state first and records the step in the match history. Throws go
 * from commitToNextThrows through sendThrowWhereDue and receiveReveal to finishThrow on the
 * throwing table, or through receiveCommit, receiveReveal and applyPartnerAction on the other.
 * Commitments, throw states and fingerprints are all built by DigestInput from a domain text and
 * fixed-width fields, so both tables hash identical bytes. Resuming and receiving a match history
 * both replay a reset and its actions, then make the result the next match.
 */
#include "engine/session/shareplay/SharedMatchReferee.h"

#include "platform/crypto/RandomBytes.h"
#include "platform/crypto/Sha256.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace {

using Packet = VollarySharePlayPacket;

// Each kind of digest starts from its own domain text, so the three kinds hash different inputs
// even where their fields agree.
constexpr std::string_view commitmentDomain = "vollary tabletop dice commitment v1";
constexpr std::string_view throwDomain = "vollary tabletop dice throw v1";
constexpr std::string_view fingerprintDomain = "vollary tabletop match state v1";
// Turn numbers hold the match number above this many bits and one more than the action count
// below; match 3 with no actions yet gives 3 << 32 | 1 = 12884901889.
constexpr int matchShift = 32;

// Fixed-width little-endian fields after a domain text: one spelling for every input.
class DigestInput {
public:
    explicit DigestInput(std::string_view domain)
        : m_bytes(domain)
    {
        // The zero byte ends the domain text, so where the fixed-width fields begin is fixed.
        m_bytes.push_back('\0');
    }
    // Each integer takes exactly 8 bytes, lowest first: 258 goes in as 02 01 00 00 00 00 00 00,
    // and a negative value as its two's-complement bits.
    DigestInput& add(std::int64_t value)
    {
        const auto bits = static_cast<std::uint64_t>(value);
        for (int shift = 0; shift < 64; shift += 8) {
            m_bytes.push_back(char((bits >> shift) & 0xFF));
        }
        return *this;
    }
    // Raw bytes with no length, as the 32-byte shares are; their width is fixed by type.
    DigestInput& add(std::span<const std::uint8_t> bytes)
    {
        m_bytes.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return *this;
    }
    // Text goes in after its length, so no field that follows can be read as part of it.
    DigestInput& add(std::string_view bytes)
    {
        add(std::int64_t(bytes.size()));
        m_bytes.append(bytes);
        return *this;
    }
    platform::crypto::Sha256Digest digest() const
    {
        return platform::crypto::sha256(
            std::span(reinterpret_cast<const std::uint8_t*>(m_bytes.data()), m_bytes.size()));
    }

private:
    std::string m_bytes;
};

// A shared match has only seats 0 and 1; seat indices from packets are checked here before they
// index throwsUsed.
bool isSeat(std::int64_t seat)
{
    return seat == SharedMatchReferee::hostSeat || seat == SharedMatchReferee::joinerSeat;
}

} // namespace

bool seatPlaysAtThisTable(const std::vector<VollaryPlayerBadge>& badges, std::int64_t seat,
                          std::optional<std::int64_t> ownSeatIndex)
{
    // A seat outside the badges plays nowhere; with no own seat, every human seat plays at this
    // table.
    if (seat < 0 || seat >= static_cast<std::int64_t>(badges.size())) {
        return false;
    }
    return badges[static_cast<std::size_t>(seat)].isHuman &&
           (!ownSeatIndex || *ownSeatIndex == seat);
}

// False when the platform's random source fails; commitToNextThrows then skips that throw and
// tries again on its next call.
bool SharedMatchReferee::systemShare(Bytes32& share)
{
    return platform::crypto::fillWithRandomBytes(share);
}

// m_madeAt is read once from the injected clock, so a joiner's wait for its first match runs from
// construction.
SharedMatchReferee::SharedMatchReferee(VollaryMatchKeeping& world, Side side, Send send,
                                       ShareSource shares, Clock clock)
    : m_world(world)
    , m_side(side)
    , m_send(std::move(send))
    , m_shares(std::move(shares))
    , m_clock(std::move(clock))
    , m_madeAt(m_clock())
{
}

SharedMatchReferee::Bytes32 SharedMatchReferee::commitment(std::int64_t matchNumber, Side side,
                                                           std::int64_t seat,
                                                           std::int64_t throwNumber,
                                                           const Bytes32& share)
{
    // The committing side is hashed in, so the host's commitment and the joiner's to the same
    // share for the same throw never coincide.
    return DigestInput(commitmentDomain)
        .add(matchNumber)
        .add(std::int64_t(side == Side::host ? 0 : 1))
        .add(seat)
        .add(throwNumber)
        .add(share)
        .digest();
}

std::uint64_t SharedMatchReferee::throwState(std::int64_t matchNumber, std::int64_t seat,
                                             std::int64_t throwNumber, const Bytes32& hostShare,
                                             const Bytes32& joinerShare)
{
    // Both tables pass the host's share first and the joiner's second, whichever share is their
    // own, so they reach the same state.
    const Bytes32 digest = DigestInput(throwDomain)
                               .add(matchNumber)
                               .add(seat)
                               .add(throwNumber)
                               .add(hostShare)
                               .add(joinerShare)
                               .digest();
    std::uint64_t state = 0;
    // Digest byte 0 lands in the lowest 8 bits and byte 7 in the highest.
    for (int index = 7; index >= 0; --index) {
        state = state << 8 | digest[std::size_t(index)];
    }
    return state == 0 ? zeroThrowState : state;
}

// Match 2 after 5 actions gives 2 << 32 | 6; receiveAction reads the match back by shifting right
// by 32.
std::int64_t SharedMatchReferee::nextTurnNumber() const
{
    return m_matchNumber << matchShift | (m_counters.actions + 1);
}

SharedMatchReferee::Bytes32 SharedMatchReferee::fingerprint() const
{
    // The throw counters are hashed with the board, so the same position reached after a different
    // number of throws gives a different fingerprint.
    return DigestInput(fingerprintDomain)
        .add(m_matchNumber)
        .add(m_counters.actions)
        .add(m_counters.throwsUsed[0])
        .add(m_counters.throwsUsed[1])
        .add(m_world.matchStateEncoding())
        .digest();
}

// The world takes the reset before any referee state changes, so a refused reset leaves the old
// match whole. The reset is announced before commitToNextThrows sends its commits, so the partner
// has already moved to the new match number when it checks them.
bool SharedMatchReferee::startMatch(const VollarySharePlayPacket::MatchReset& reset, bool announce)
{
    if (!m_world.applySharePlayPacket({reset})) {
        return false;
    }
    if (announce) {
        send({reset});
    }
    // The first match is 1; 0 means no match yet, which playLocalAction, receiveAction,
    // isPartnerOverdue and the history handlers test.
    m_matchNumber += 1;
    m_counters = {};
    m_reset = reset;
    m_history.clear();
    m_pendingThrow.reset();
    m_lastActingSeat.reset();
    // Shares of the old match are dropped; their commitments name the old match number, so
    // isInWindow would refuse them anyway.
    m_ownShares.clear();
    m_partnerCommitments.clear();
    m_partnerShares.clear();
    m_unconfirmed.clear();
    commitToNextThrows();
    return true;
}

std::optional<std::int64_t> SharedMatchReferee::pendingLocalAction() const
{
    if (!m_pendingThrow) {
        return std::nullopt;
    }
    return m_pendingThrow->actionID;
}

bool SharedMatchReferee::isTurnUnderWay() const
{
    if (m_world.winnerHeadlineName().has_value()) {
        return false;
    }
    // The last action's seat still being the one to move means it has already acted this turn and
    // keeps the turn.
    return m_pendingThrow.has_value() || m_lastActingSeat == m_world.activePlayerIndex();
}

bool SharedMatchReferee::isPartnerOverdue() const
{
    // Before its first match, a joining table times its wait from construction; afterwards only a
    // pending throw is timed.
    if (m_side == Side::joiner && m_matchNumber == 0) {
        return m_clock() - m_madeAt > partnerAnswerTime;
    }
    return m_pendingThrow && m_clock() - m_pendingThrow->awaitedSince > partnerAnswerTime;
}

bool SharedMatchReferee::isHumanSeat(std::int64_t seat) const
{
    // Passing no own seat asks only whether the seat's badge is human.
    return seatPlaysAtThisTable(m_world.playerBadges(), seat, std::nullopt);
}

bool SharedMatchReferee::isPlayedByHumanHere(std::int64_t seat) const
{
    return seatPlaysAtThisTable(m_world.playerBadges(), seat, ownSeat());
}

std::optional<std::uint64_t> SharedMatchReferee::throwStateFor(std::int64_t seat) const
{
    // The throw looked up is the seat's next unused one; without both this table's share and the
    // partner's shown share there is no state yet.
    const ThrowKey key{seat, m_counters.throwsUsed[std::size_t(seat)]};
    const auto own = m_ownShares.find(key);
    const auto partner = m_partnerShares.find(key);
    if (own == m_ownShares.end() || partner == m_partnerShares.end()) {
        return std::nullopt;
    }
    // Shares are ordered by side, not by whose they are, so host and joiner compute one state.
    const Bytes32& hostShare = m_side == Side::host ? own->second : partner->second;
    const Bytes32& joinerShare = m_side == Side::host ? partner->second : own->second;
    return throwState(m_matchNumber, seat, key.throwNumber, hostShare, joinerShare);
}

// Once a throw is spent, this table commits to the seat's next one and drops shares too old to be
// taken back.
void SharedMatchReferee::useThrow(std::int64_t seat)
{
    m_counters.throwsUsed[std::size_t(seat)] += 1;
    commitToNextThrows();
    forgetOldThrows();
}

// Adds at most one share a seat a call, for the seat's next unused throw; a seat that already has
// one is left alone.
void SharedMatchReferee::commitToNextThrows()
{
    for (const std::int64_t seat : {hostSeat, joinerSeat}) {
        const ThrowKey key{seat, m_counters.throwsUsed[std::size_t(seat)]};
        if (m_ownShares.contains(key)) {
            continue;
        }
        Bytes32 share{};
        // With no share source, or one that fails, the seat gets no commitment now and is retried
        // on the next call.
        if (!m_shares || !m_shares(share)) {
            continue;
        }
        m_ownShares.emplace(key, share);
        // Only the commitment leaves the table; the share itself goes out in sendThrowWhereDue or
        // applyPartnerAction.
        send(Packet::diceCommit(m_matchNumber, seat, key.throwNumber,
                                commitment(m_matchNumber, m_side, seat, key.throwNumber, share)));
    }
}

void SharedMatchReferee::forgetOldThrows()
{
    // Throws the joiner may still take back stay; older ones are gone for good.
    const auto isOld = [this](const ThrowKey& key) {
        // With keptLocalActions 8 and 12 throws used by a seat, throws 0 to 3 are dropped and
        // throws 4 onward stay.
        return key.throwNumber + std::int64_t(keptLocalActions) <
               m_counters.throwsUsed[std::size_t(key.seat)];
    };
    std::erase_if(m_ownShares, [&](const auto& entry) { return isOld(entry.first); });
    std::erase_if(m_partnerCommitments, [&](const auto& entry) { return isOld(entry.first); });
    std::erase_if(m_partnerShares, [&](const auto& entry) { return isOld(entry.first); });
}

bool SharedMatchReferee::play(std::int64_t actionID, std::uint64_t stateBefore)
{
    // The seat is read before executing, since the action may pass the turn.
    const std::uint64_t ownState = m_world.rngState();
    const std::int64_t seat = m_world.activePlayerIndex();
    m_world.setRngState(stateBefore);
    if (!m_world.executeAction(actionID)) {
        // A refused action leaves the world's own random state as it was, so nothing changes.
        m_world.setRngState(ownState);
        return false;
    }
    m_counters.actions += 1;
    m_lastActingSeat = seat;
    // The history keeps the state each action started from, so a replay can set it again.
    m_history.push_back({.seatIndex = seat, .actionID = actionID, .rngStateBefore = stateBefore});
    return true;
}

SharedMatchReferee::LocalAction SharedMatchReferee::recordBefore() const
{
    // The snapshot and fingerprint from before an own action are what a host's match state must
    // name for the joiner to come back here.
    return {.turnNumber = nextTurnNumber(),
            .matchBefore = m_world.saveMatch(),
            .countersBefore = m_counters,
            .fingerprintBefore = fingerprint()};
}

void SharedMatchReferee::keepUnconfirmed(LocalAction before)
{
    // Only the joiner keeps them: only a hosting table answers a refusal with a match state. Once
    // more than 8 are kept, the oldest falls away.
    if (m_side != Side::joiner) {
        return;
    }
    m_unconfirmed.push_back(std::move(before));
    if (m_unconfirmed.size() > keptLocalActions) {
        m_unconfirmed.pop_front();
    }
}

SharedMatchReferee::Outcome SharedMatchReferee::playLocalAction(std::int64_t actionID)
{
    const std::int64_t seat = m_world.activePlayerIndex();
    // Refused before the first match, for a seat other than 0 or 1, for a seat no human plays at
    // this table, or while a throw already waits.
    if (m_matchNumber == 0 || !isSeat(seat) || !isPlayedByHumanHere(seat) || m_pendingThrow) {
        return Outcome::refused;
    }
    if (m_world.actionThrowsDice(actionID)) {
        return beginThrow(seat, actionID);
    }
    return playOwnAction(seat, actionID);
}

SharedMatchReferee::Outcome SharedMatchReferee::playComputerAction()
{
    const std::int64_t seat = m_world.activePlayerIndex();
    // Only the hosting table plays the computer seat, and only a non-human seat's primary action
    // while the world can take it and no one has won.
    if (m_side != Side::host || m_matchNumber == 0 || m_pendingThrow || !isSeat(seat) ||
        isHumanSeat(seat) || m_world.winnerHeadlineName().has_value() ||
        !m_world.canExecutePrimaryAction()) {
        return Outcome::refused;
    }
    if (m_world.actionThrowsDice(0)) {
        return beginThrow(seat, 0);
    }
    return playOwnAction(seat, 0);
}

SharedMatchReferee::Outcome SharedMatchReferee::playOwnAction(std::int64_t seat,
                                                              std::int64_t actionID)
{
    // The random state the action starts from goes out with it; the partner plays it only when its
    // own state is the same.
    LocalAction before = recordBefore();
    const std::uint64_t stateBefore = m_world.rngState();
    if (!play(actionID, stateBefore)) {
        return Outcome::refused;
    }
    send(Packet::gameAction(before.turnNumber, seat, actionID, stateBefore));
    keepUnconfirmed(std::move(before));
    return Outcome::played;
}

SharedMatchReferee::Outcome SharedMatchReferee::beginThrow(std::int64_t seat, std::int64_t actionID)
{
    // A share that could not be made a moment ago is asked for once more.
    commitToNextThrows();
    if (!m_ownShares.contains({seat, m_counters.throwsUsed[std::size_t(seat)]})) {
        return Outcome::refused;
    }
    // From here the clock runs on the partner's commitment.
    m_pendingThrow = PendingThrow{.seat = seat, .actionID = actionID, .awaitedSince = m_clock()};
    sendThrowWhereDue();
    return Outcome::waiting;
}

void SharedMatchReferee::sendThrowWhereDue()
{
    // This table's share is shown only to a partner bound to its own, and with the action, so
    // that the partner's share, which comes after, finds the action already chosen.
    if (!m_pendingThrow || m_pendingThrow->sent) {
        return;
    }
    const std::int64_t seat = m_pendingThrow->seat;
    const ThrowKey key{seat, m_counters.throwsUsed[std::size_t(seat)]};
    if (!m_partnerCommitments.contains(key)) {
        return;
    }
    m_pendingThrow->sent = true;
    // The clock restarts: the throw now waits for the partner's share.
    m_pendingThrow->awaitedSince = m_clock();
    // The share goes out before the action, because the partner plays the action only when
    // throwStateFor already finds this share.
    send(Packet::diceReveal(m_matchNumber, seat, key.throwNumber, m_ownShares.at(key)));
    // A throw names no random state: the thrower cannot know it yet, both shares give it.
    send(Packet::gameAction(nextTurnNumber(), seat, m_pendingThrow->actionID, 0));
}

bool SharedMatchReferee::finishThrow()
{
    // Called when the partner's share of the sent throw arrives; if the state cannot be made yet
    // the throw keeps waiting.
    const PendingThrow pending = *m_pendingThrow;
    const std::optional<std::uint64_t> drawn = throwStateFor(pending.seat);
    if (!drawn) {
        return false;
    }
    m_pendingThrow.reset();
    // The snapshot precedes the throw, and shares are never taken back, so a throw undone by the
    // host is thrown again with the same result.
    LocalAction before = recordBefore();
    if (!play(pending.actionID, *drawn)) {
        return false;
    }
    useThrow(pending.seat);
    keepUnconfirmed(std::move(before));
    return true;
}

bool SharedMatchReferee::receive(const VollarySharePlayPacket& packet)
{
    return std::visit(
        [this](const auto& values) {
            using Values = std::decay_t<decltype(values)>;
            // Each payload kind goes to its own handler; every handler returns whether the match
            // changed.
            if constexpr (std::is_same_v<Values, Packet::GameAction>) {
                return receiveAction(values);
            } else if constexpr (std::is_same_v<Values, Packet::DiceCommit>) {
                return receiveCommit(values);
            } else if constexpr (std::is_same_v<Values, Packet::DiceReveal>) {
                return receiveReveal(values);
            } else if constexpr (std::is_same_v<Values, Packet::MatchState>) {
                return receiveMatchState(values);
            } else if constexpr (std::is_same_v<Values, MatchHistory>) {
                return receiveMatchHistory(values);
            } else {
                // Match resets are the session host's to order.
                return false;
            }
        },
        packet.payload);
}

bool SharedMatchReferee::receiveAction(const VollarySharePlayPacket::GameAction& action)
{
    // The partner plays its own seat; the hosting table also plays the computer's, whose
    // action is always the primary one.
    const bool partnersSeat = action.seatIndex == partnerSeat() && isHumanSeat(action.seatIndex);
    // A computer seat's action is taken only on the joining table and only as action 0.
    const bool computersSeat = m_side == Side::joiner && isSeat(action.seatIndex) &&
                               !isHumanSeat(action.seatIndex) && action.actionID == 0;
    if (!partnersSeat && !computersSeat) {
        return refuse();
    }
    // An action of a match this table has left crossed a reset: nothing to put back.
    if (m_matchNumber == 0 || action.turnNumber >> matchShift != m_matchNumber) {
        return refuse();
    }

    // The match and counters are saved before landing the dice, so a refusal puts back exactly
    // what was held.
    const std::shared_ptr<const VollaryMatchSnapshot> matchBefore = m_world.saveMatch();
    const Counters countersBefore = m_counters;
    // The partner's table may have seen its dice come to rest sooner.
    m_world.landDiceInFlight();
    if (applyPartnerAction(action)) {
        // A later action of the host's confirms everything the joiner played before it.
        m_unconfirmed.clear();
        return true;
    }
    // A refused action changed nothing the fingerprint covers, so this is the host's match as it
    // stands; with the refused turn number it names the joiner's kept state from just before that
    // action.
    const Bytes32 caughtUp = fingerprint();
    m_world.restoreMatch(*matchBefore);
    m_counters = countersBefore;
    // The history keeps one entry for each counted action.
    m_history.resize(std::size_t(m_counters.actions));
    if (m_side == Side::host) {
        send(Packet::matchState(action.turnNumber, caughtUp));
    }
    return refuse();
}

bool SharedMatchReferee::applyPartnerAction(const VollarySharePlayPacket::GameAction& action)
{
    const std::int64_t seat = action.seatIndex;
    // The action must be for the seat to move, in a match not won, at exactly the next turn
    // number, with no throw of this table's waiting.
    if (m_world.activePlayerIndex() != seat || m_world.winnerHeadlineName().has_value() ||
        action.turnNumber != nextTurnNumber() || m_pendingThrow) {
        return false;
    }
    if (!m_world.actionThrowsDice(action.actionID)) {
        // An action that draws nothing must start from this table's own random state.
        return action.rngStateBefore == m_world.rngState() &&
               play(action.actionID, action.rngStateBefore);
    }
    // The thrower showed its share with the action; this table's own goes out only now that
    // the action is played.
    const std::optional<std::uint64_t> drawn = throwStateFor(seat);
    // A throwing action must name state 0; its state comes only from both shares.
    if (action.rngStateBefore != 0 || !drawn || !play(action.actionID, *drawn)) {
        return false;
    }
    // throwsUsed is not yet advanced, so this key is the throw just played.
    const ThrowKey key{seat, m_counters.throwsUsed[std::size_t(seat)]};
    send(Packet::diceReveal(m_matchNumber, seat, key.throwNumber, m_ownShares.at(key)));
    useThrow(seat);
    return true;
}

bool SharedMatchReferee::isInWindow(std::int64_t matchNumber, std::int64_t seat,
                                    std::int64_t throwNumber) const
{
    if (matchNumber != m_matchNumber || !isSeat(seat)) {
        return false;
    }
    // With 3 throws used by a seat, throws 3 and 4 are taken and 2 or 5 refused.
    const std::int64_t next = m_counters.throwsUsed[std::size_t(seat)];
    return throwNumber >= next && throwNumber < next + throwWindow;
}

bool SharedMatchReferee::receiveCommit(const VollarySharePlayPacket::DiceCommit& commit)
{
    if (!isInWindow(commit.matchNumber, commit.seatIndex, commit.throwNumber)) {
        return refuse();
    }
    const ThrowKey key{commit.seatIndex, commit.throwNumber};
    // emplace never overwrites, so the first commitment for a throw stays.
    const auto [held, added] = m_partnerCommitments.emplace(key, commit.commitment);
    if (!added) {
        // One commitment a throw, never replaced.
        return held->second == commit.commitment ? false : refuse();
    }
    // This commitment may be what a waiting throw of this table's needs before its share goes out.
    sendThrowWhereDue();
    return false;
}

bool SharedMatchReferee::receiveReveal(const VollarySharePlayPacket::DiceReveal& reveal)
{
    if (!isInWindow(reveal.matchNumber, reveal.seatIndex, reveal.throwNumber)) {
        return refuse();
    }
    const ThrowKey key{reveal.seatIndex, reveal.throwNumber};
    const auto committed = m_partnerCommitments.find(key);
    const Side partnerSide = m_side == Side::host ? Side::joiner : Side::host;
    // The share must hash, under the partner's side, to the commitment the partner sent earlier
    // for the same match, seat and throw.
    if (committed == m_partnerCommitments.end() ||
        commitment(m_matchNumber, partnerSide, key.seat, key.throwNumber, reveal.share) !=
            committed->second) {
        return refuse();
    }
    // A share matching its commitment is the only one there can be; a repeat changes nothing.
    if (!m_partnerShares.emplace(key, reveal.share).second) {
        return false;
    }
    // The partner's share of this table's own throw, sent on its action: the throw is played.
    if (!m_pendingThrow || !m_pendingThrow->sent || m_pendingThrow->seat != key.seat ||
        m_counters.throwsUsed[std::size_t(key.seat)] != key.throwNumber) {
        return false;
    }
    return finishThrow();
}

bool SharedMatchReferee::receiveMatchState(const VollarySharePlayPacket::MatchState& state)
{
    if (m_side != Side::joiner) {
        return refuse();
    }
    // The host refused a throw of this table's before it was played here: nothing to take back.
    if (m_pendingThrow && m_pendingThrow->sent && state.turnNumber == nextTurnNumber() &&
        state.fingerprint == fingerprint()) {
        m_pendingThrow.reset();
        return false;
    }
    // Only a match this table itself held before one of its own actions can be taken back to,
    // so the hosting table can bring it back into step but never write a match of its choice.
    const auto kept =
        std::find_if(m_unconfirmed.begin(), m_unconfirmed.end(), [&](const LocalAction& action) {
            return action.turnNumber == state.turnNumber &&
                   action.fingerprintBefore == state.fingerprint;
        });
    if (kept == m_unconfirmed.end()) {
        return refuse();
    }
    // The match, counters and history go back to before the kept action, and it and every later
    // kept action are dropped.
    m_world.restoreMatch(*kept->matchBefore);
    m_counters = kept->countersBefore;
    m_history.resize(std::size_t(m_counters.actions));
    m_pendingThrow.reset();
    m_unconfirmed.erase(kept, m_unconfirmed.end());
    return true;
}

std::optional<SharedMatchReferee::Counters> SharedMatchReferee::replay(const MatchHistory& history)
{
    // A history longer than MatchHistory::maximumActions, or a reset the world refuses, is not
    // played at all.
    if (history.actions.size() > MatchHistory::maximumActions ||
        !m_world.applySharePlayPacket({history.reset})) {
        return std::nullopt;
    }
    Counters counters;
    for (const VollarySharePlayPacket::PlayedAction& action : history.actions) {
        m_world.landDiceInFlight();
        const std::int64_t seat = action.seatIndex;
        // The seat is checked before it indexes throwsUsed below.
        if (seat != m_world.activePlayerIndex() || !isSeat(seat)) {
            return std::nullopt;
        }
        // Only a throw draws; any other action must start from the state the world holds.
        const bool throws = m_world.actionThrowsDice(action.actionID);
        if (!throws && action.rngStateBefore != m_world.rngState()) {
            return std::nullopt;
        }
        // A throw's recorded state is set as it was drawn; for any other action this sets the
        // state it already holds.
        m_world.setRngState(action.rngStateBefore);
        if (!m_world.executeAction(action.actionID)) {
            return std::nullopt;
        }
        counters.actions += 1;
        if (throws) {
            counters.throwsUsed[std::size_t(seat)] += 1;
        }
    }
    // Both tables hold the match with its dice at rest, whatever their frames had shown.
    m_world.landDiceInFlight();
    return counters;
}

void SharedMatchReferee::takeMatch(const MatchHistory& history, const Counters& counters)
{
    // The history becomes the next match number, with the counters the replay reached and the last
    // actor taken from its final action.
    m_matchNumber += 1;
    m_counters = counters;
    m_reset = history.reset;
    m_history = history.actions;
    m_lastActingSeat.reset();
    if (!m_history.empty()) {
        m_lastActingSeat = m_history.back().seatIndex;
    }
    m_pendingThrow.reset();
    // No share carries over; the caller commits to the next throws afresh.
    m_ownShares.clear();
    m_partnerCommitments.clear();
    m_partnerShares.clear();
    m_unconfirmed.clear();
}

std::optional<SharedMatchReferee::MatchHistory> SharedMatchReferee::matchToKeep() const
{
    // Nothing is kept before the first match, for a match with no actions or already won, or one
    // too long for a single history.
    if (m_matchNumber == 0 || m_history.empty() || m_world.winnerHeadlineName().has_value() ||
        m_history.size() > MatchHistory::maximumActions) {
        return std::nullopt;
    }
    // A partner that left once it had seen a throw of this table's, and before showing its
    // own share, would otherwise get that throw thrown again on its return.
    if (m_pendingThrow && m_pendingThrow->sent) {
        return std::nullopt;
    }
    return MatchHistory{.reset = m_reset, .actions = m_history};
}

bool SharedMatchReferee::resumeMatch(const MatchHistory& kept)
{
    // Only a hosting table, and only before its first shared match, can resume.
    if (m_side != Side::host || m_matchNumber != 0) {
        return false;
    }
    m_world.landDiceInFlight();
    const std::string held = m_world.matchStateEncoding();
    const std::shared_ptr<const VollaryMatchSnapshot> matchBefore = m_world.saveMatch();
    // The realm shown is put back after the replay and written into the history sent, so the
    // joiner shows the same realm.
    const std::int64_t realmShown = m_world.activeRealmIndex();
    const std::optional<Counters> counters = replay(kept);
    // The kept history is accepted only when replaying it ends on exactly the encoding the world
    // held; either way the world is then restored to that match.
    const bool leadsHere = counters && m_world.matchStateEncoding() == held;
    m_world.restoreMatch(*matchBefore);
    m_world.setActiveRealmIndex(realmShown);
    if (!leadsHere) {
        return false;
    }
    MatchHistory history = kept;
    history.reset.realmIndex = realmShown;
    takeMatch(history, *counters);
    // The fingerprint is taken after takeMatch, so it covers match number 1 and the replayed
    // counters, which the joiner recomputes after its own replay.
    history.fingerprint = fingerprint();
    send(Packet::matchHistory(std::move(history)));
    commitToNextThrows();
    return true;
}

bool SharedMatchReferee::receiveMatchHistory(const MatchHistory& history)
{
    // A host could otherwise rewrite the match at any moment with throws of its choosing. An
    // honest host sends one history a session; each is played through on the main actor, so a
    // host sending refused ones again and again would hold this table's frames still.
    if (m_side != Side::joiner || m_matchNumber != 0 || std::exchange(m_historyHeard, true)) {
        return refuse();
    }
    const std::shared_ptr<const VollaryMatchSnapshot> matchBefore = m_world.saveMatch();
    const std::optional<Counters> counters = replay(history);
    if (counters) {
        takeMatch(history, *counters);
        // A history whose fingerprint differs from the one the joiner reaches is undone: match
        // number, counters and history go back to none, and the world to its saved match.
        if (fingerprint() == history.fingerprint) {
            commitToNextThrows();
            return true;
        }
        m_matchNumber = 0;
        m_counters = {};
        m_history.clear();
    }
    // A failed replay may have left the world part-way, so the saved match is restored.
    m_world.restoreMatch(*matchBefore);
    return refuse();
}

bool SharedMatchReferee::refuse()
{
    // Counted for refusedPackets; the false return means the match did not change.
    m_refusedPackets += 1;
    return false;
}

void SharedMatchReferee::send(const VollarySharePlayPacket& packet) const
{
    // With no send function installed, packets are dropped.
    if (m_send) {
        m_send(packet);
    }
}
