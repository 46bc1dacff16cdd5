#pragma once

// The message two shared tables exchange: a match reset (seed, mode, realm) or one accepted
// action with the acting seat and the random state before it. Every table runs the same
// deterministic world, so these are enough to keep both tables identical. Three more kinds let
// the tables check each other: a commitment to a table's share of a coming dice throw, the
// share itself once it may be shown, and the hosting table's word on the state of its match
// when it refuses an action of the partner's. And a hosting table hands a partner that joins
// in the middle of its match the whole match: its reset and every action since.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct VollarySharePlayPacket {
    struct MatchReset {
        std::uint64_t seed = 0;
        std::int64_t modeIndex = 0;
        std::int64_t realmIndex = 0;

        friend bool operator==(const MatchReset&, const MatchReset&) = default;
    };

    struct GameAction {
        std::int64_t turnNumber = 0;
        std::int64_t seatIndex = 0;
        std::int64_t actionID = 0;
        std::uint64_t rngStateBefore = 0;

        friend bool operator==(const GameAction&, const GameAction&) = default;
    };

    // 32 bytes, travelling as 64 lower-case hexadecimal digits.
    using Bytes32 = std::array<std::uint8_t, 32>;

    // A table's commitment to its share of throw `throwNumber` of seat `seatIndex` in match
    // `matchNumber`, made before it has seen the other table's share.
    struct DiceCommit {
        std::int64_t matchNumber = 0;
        std::int64_t seatIndex = 0;
        std::int64_t throwNumber = 0;
        Bytes32 commitment{};

        friend bool operator==(const DiceCommit&, const DiceCommit&) = default;
    };

    // The share itself, once the other table's commitment to that throw is held (or, for the
    // thrower, just before its throwing action).
    struct DiceReveal {
        std::int64_t matchNumber = 0;
        std::int64_t seatIndex = 0;
        std::int64_t throwNumber = 0;
        Bytes32 share{};

        friend bool operator==(const DiceReveal&, const DiceReveal&) = default;
    };

    // The hosting table refused the partner's action `turnNumber`; `fingerprint` is the digest
    // of its match just before where that action would have stood.
    struct MatchState {
        std::int64_t turnNumber = 0;
        Bytes32 fingerprint{};

        friend bool operator==(const MatchState&, const MatchState&) = default;
    };

    // One action of a match as it was played, from the random state it was played from.
    struct PlayedAction {
        std::int64_t seatIndex = 0;
        std::int64_t actionID = 0;
        std::uint64_t rngStateBefore = 0;

        friend bool operator==(const PlayedAction&, const PlayedAction&) = default;
    };

    // The hosting table's match as it stands, for a partner that joins while it is under way:
    // its reset, every action since in order, and the digest of the match they lead to.
    struct MatchHistory {
        // What one frame of the table link carries with room to spare.
        static constexpr std::size_t maximumActions = 1200;

        MatchReset reset;
        std::vector<PlayedAction> actions;
        Bytes32 fingerprint{};

        friend bool operator==(const MatchHistory&, const MatchHistory&) = default;
    };

    std::variant<MatchReset, GameAction, DiceCommit, DiceReveal, MatchState, MatchHistory> payload;

    static VollarySharePlayPacket matchReset(std::uint64_t seed, std::int64_t modeIndex,
                                             std::int64_t realmIndex);
    static VollarySharePlayPacket gameAction(std::int64_t turnNumber, std::int64_t seatIndex,
                                             std::int64_t actionID, std::uint64_t rngStateBefore);
    static VollarySharePlayPacket diceCommit(std::int64_t matchNumber, std::int64_t seatIndex,
                                             std::int64_t throwNumber, const Bytes32& commitment);
    static VollarySharePlayPacket diceReveal(std::int64_t matchNumber, std::int64_t seatIndex,
                                             std::int64_t throwNumber, const Bytes32& share);
    static VollarySharePlayPacket matchState(std::int64_t turnNumber, const Bytes32& fingerprint);
    static VollarySharePlayPacket matchHistory(MatchHistory history);

    // Compact JSON with one member named after the case, holding the values under their
    // labels in declaration order, integers as exact decimal digits:
    // {"matchReset":{"seed":S,"modeIndex":M,"realmIndex":R}}; 32-byte values as strings of 64
    // lower-case hexadecimal digits; a history's actions as an array of [seat, action, state]
    // arrays: {"matchHistory":{"seed":S,"modeIndex":M,"realmIndex":R,"actions":[[0,0,7]],
    // "fingerprint":"…"}}.
    std::string encodedJSON() const;
    // Exactly one of the case names must be present (other members are ignored), else a
    // typeMismatch decoding error; inside it every value is required with its type, a 32-byte
    // value as exactly 64 lower-case hexadecimal digits, a history of at most maximumActions
    // actions, each exactly three integers.
    static VollarySharePlayPacket decodeJSON(std::string_view data);

    friend bool operator==(const VollarySharePlayPacket&, const VollarySharePlayPacket&) = default;
};
