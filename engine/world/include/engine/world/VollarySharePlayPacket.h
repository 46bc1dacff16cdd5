#pragma once

// The message two shared tables exchange: a match reset (seed, mode, realm) or one accepted
// action with the acting seat and the random state before it. Every table runs the same
// deterministic world, so these are enough to keep both tables identical.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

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

    std::variant<MatchReset, GameAction> payload;

    static VollarySharePlayPacket matchReset(std::uint64_t seed, std::int64_t modeIndex,
                                             std::int64_t realmIndex);
    static VollarySharePlayPacket gameAction(std::int64_t turnNumber, std::int64_t seatIndex,
                                             std::int64_t actionID, std::uint64_t rngStateBefore);

    // Compact JSON with one member named after the case, holding the values under their
    // labels in declaration order, integers as exact decimal digits:
    // {"matchReset":{"seed":S,"modeIndex":M,"realmIndex":R}}.
    std::string encodedJSON() const;
    // Exactly one of the two case names must be present (other members are ignored), else a
    // typeMismatch decoding error; inside it every value is required with its type.
    static VollarySharePlayPacket decodeJSON(std::string_view data);

    friend bool operator==(const VollarySharePlayPacket&, const VollarySharePlayPacket&) = default;
};
