/*
 * Encodes and decodes match packets as compact JSON text. Each packet is an object with exactly
 * one case key: match reset, game action, dice commit, dice reveal, match state or match history.
 * That key's value holds the fields of the case. The static factories wrap one case struct in the
 * payload, and encodedJSON visits that payload to pick the matching encodeCase overload.
 * decodeJSON enforces the single-key rule and then reads that case's fields in a fixed order.
 * 32-byte values travel as 64 lower-case hex digits, and every decoding failure is a
 * json::DecodingError whose dotted coding path starts with the case key, such as matchReset.seed.
 */
#include "engine/world/VollarySharePlayPacket.h"

#include "platform/crypto/Sha256.h"
#include "platform/json/Json.h"

#include <algorithm>
#include <array>

namespace json = platform::json;

namespace {

// Each case key is both the top-level JSON key of its packet and the prefix added to decoding
// error paths.
constexpr std::string_view matchResetKey = "matchReset";
constexpr std::string_view gameActionKey = "gameAction";
constexpr std::string_view diceCommitKey = "diceCommit";
constexpr std::string_view diceRevealKey = "diceReveal";
constexpr std::string_view matchStateKey = "matchState";
constexpr std::string_view matchHistoryKey = "matchHistory";
// decodeJSON counts only the keys listed here, so a new case whose key is missing from this array
// would fail the single-key check on every packet of that case.
constexpr std::array<std::string_view, 6> caseKeys{matchResetKey, gameActionKey, diceCommitKey,
                                                   diceRevealKey, matchStateKey, matchHistoryKey};

// Only lower-case digits are listed, so upper-case hex is refused rather than accepted as a second
// spelling of the same bytes.
constexpr std::string_view hexDigits = "0123456789abcdef";

int hexValue(char digit)
{
    // A digit's position in hexDigits is its value, so 'a' at index 10 gives 10; any character not
    // found, upper case included, gives -1.
    const std::size_t index = hexDigits.find(digit);
    return index == std::string_view::npos ? -1 : int(index);
}

// Exactly 64 lower-case hexadecimal digits: one spelling per value, so that equal values are
// equal texts.
VollarySharePlayPacket::Bytes32 requireBytes32(const json::Value& values, std::string_view key)
{
    const auto text = json::require<std::string>(values, key);
    VollarySharePlayPacket::Bytes32 bytes{};
    const auto fail = [&] {
        return json::DecodingError(json::DecodingErrorKind::dataCorrupted, std::string(key),
                                   "Expected 64 lower-case hexadecimal digits.");
    };
    // Checking the length first keeps the pair indexing inside the text: 32 bytes need exactly 64
    // characters, and 63 or 65 characters fail at once.
    if (text.size() != bytes.size() * 2) {
        throw fail();
    }
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        const int high = hexValue(text[2 * index]);
        const int low = hexValue(text[2 * index + 1]);
        if (high < 0 || low < 0) {
            throw fail();
        }
        // Two digits make one byte, high digit first: "3f" gives 3 << 4 | 15 = 63.
        bytes[index] = std::uint8_t(high << 4 | low);
    }
    return bytes;
}

// Every encoded case has the same shape: an object whose only key is the case key. That is the
// shape decodeJSON's single-key count expects.
json::Value wrapCase(std::string_view caseKey, json::Value values)
{
    json::Value packet = json::Value::object();
    packet[caseKey] = std::move(values);
    return packet;
}

json::Value encodeCase(const VollarySharePlayPacket::MatchReset& reset)
{
    json::Value values = json::Value::object();
    values["seed"] = reset.seed;
    values["modeIndex"] = reset.modeIndex;
    values["realmIndex"] = reset.realmIndex;
    // Builds by hand the same one-key wrapper that wrapCase returns.
    json::Value packet = json::Value::object();
    packet[matchResetKey] = std::move(values);
    return packet;
}

json::Value encodeCase(const VollarySharePlayPacket::GameAction& action)
{
    json::Value values = json::Value::object();
    values["turnNumber"] = action.turnNumber;
    values["seatIndex"] = action.seatIndex;
    values["actionID"] = action.actionID;
    values["rngStateBefore"] = action.rngStateBefore;
    json::Value packet = json::Value::object();
    packet[gameActionKey] = std::move(values);
    return packet;
}

// A commitment and a share name the same throw; only the name of their 32 bytes differs.
json::Value encodeThrowCase(std::string_view caseKey, std::int64_t matchNumber,
                            std::int64_t seatIndex, std::int64_t throwNumber,
                            std::string_view bytesKey, const VollarySharePlayPacket::Bytes32& bytes)
{
    json::Value values = json::Value::object();
    values["matchNumber"] = matchNumber;
    values["seatIndex"] = seatIndex;
    values["throwNumber"] = throwNumber;
    // The bytes go out as hex text, which requireBytes32 reads back and checks on decoding.
    values[bytesKey] = platform::crypto::hexText(bytes);
    return wrapCase(caseKey, std::move(values));
}

// A commitment and a reveal for the same match, seat and throw differ on the wire only in the case
// key and in naming their bytes commitment or share.
json::Value encodeCase(const VollarySharePlayPacket::DiceCommit& commit)
{
    return encodeThrowCase(diceCommitKey, commit.matchNumber, commit.seatIndex, commit.throwNumber,
                           "commitment", commit.commitment);
}

json::Value encodeCase(const VollarySharePlayPacket::DiceReveal& reveal)
{
    return encodeThrowCase(diceRevealKey, reveal.matchNumber, reveal.seatIndex, reveal.throwNumber,
                           "share", reveal.share);
}

json::Value encodeCase(const VollarySharePlayPacket::MatchState& state)
{
    json::Value values = json::Value::object();
    values["turnNumber"] = state.turnNumber;
    values["fingerprint"] = platform::crypto::hexText(state.fingerprint);
    return wrapCase(matchStateKey, std::move(values));
}

json::Value encodeCase(const VollarySharePlayPacket::MatchHistory& history)
{
    json::Value values = json::Value::object();
    // The reset's three fields sit flat beside actions and fingerprint rather than in a nested
    // object, and decodeJSON reads them from that same level.
    values["seed"] = history.reset.seed;
    values["modeIndex"] = history.reset.modeIndex;
    values["realmIndex"] = history.reset.realmIndex;
    json::Value actions = json::Value::array();
    for (const VollarySharePlayPacket::PlayedAction& action : history.actions) {
        // Each played action is packed as a positional triple [seatIndex, actionID,
        // rngStateBefore]. decodePlayedAction reads the entries by that position, so the order
        // must match on both sides.
        json::Value entry = json::Value::array();
        entry.push_back(action.seatIndex);
        entry.push_back(action.actionID);
        entry.push_back(action.rngStateBefore);
        actions.push_back(std::move(entry));
    }
    values["actions"] = std::move(actions);
    values["fingerprint"] = platform::crypto::hexText(history.fingerprint);
    return wrapCase(matchHistoryKey, std::move(values));
}

VollarySharePlayPacket::PlayedAction decodePlayedAction(const json::Value& entry)
{
    // Anything but an array of exactly three entries is a type mismatch. The path names only the
    // actions array, not the entry's index, and decodeCase later widens it to
    // matchHistory.actions.
    if (!entry.is_array() || entry.size() != 3) {
        throw json::DecodingError(json::DecodingErrorKind::typeMismatch, "actions",
                                  "Expected an array of three integers.");
    }
    return {.seatIndex = json::as<std::int64_t>(entry[0], "actions"),
            .actionID = json::as<std::int64_t>(entry[1], "actions"),
            .rngStateBefore = json::as<std::uint64_t>(entry[2], "actions")};
}

// Runs `decode` on the case's object, naming the case in the coding path of any error.
template <class Decode>
auto decodeCase(const json::Value& packet, std::string_view caseKey, Decode decode)
{
    // A failure here, such as a case value that is not an object, is thrown before the try, so its
    // path is not prefixed again.
    const json::Value& values = json::requireObject(packet, caseKey);
    try {
        return decode(values);
    } catch (const json::DecodingError& error) {
        // Keeps the kind and description and prefixes the case key. For example, a missing
        // seatIndex inside diceCommit is reported with path diceCommit.seatIndex.
        throw json::DecodingError(error.kind(), std::string(caseKey) + "." + error.codingPath(),
                                  error.description());
    }
}

using MakeThrowCase = VollarySharePlayPacket (*)(std::int64_t, std::int64_t, std::int64_t,
                                                 const VollarySharePlayPacket::Bytes32&);

VollarySharePlayPacket decodeThrowCase(const json::Value& packet, std::string_view caseKey,
                                       std::string_view bytesKey, MakeThrowCase make)
{
    // Both dice cases share this reader. They differ only in the case key, the bytes key and the
    // factory passed in as make, which is diceCommit or diceReveal.
    return decodeCase(packet, caseKey, [&](const json::Value& values) {
        const auto matchNumber = json::require<std::int64_t>(values, "matchNumber");
        const auto seatIndex = json::require<std::int64_t>(values, "seatIndex");
        const auto throwNumber = json::require<std::int64_t>(values, "throwNumber");
        // The 32 bytes are read after the three numbers, so a bad number is reported ahead of bad
        // hex.
        const auto bytes = requireBytes32(values, bytesKey);
        return make(matchNumber, seatIndex, throwNumber, bytes);
    });
}

} // namespace

VollarySharePlayPacket VollarySharePlayPacket::matchReset(std::uint64_t seed,
                                                          std::int64_t modeIndex,
                                                          std::int64_t realmIndex)
{
    // The factories store the values as given. No ranges are checked here or on decoding, except
    // the action limit on a decoded history.
    return {MatchReset{.seed = seed, .modeIndex = modeIndex, .realmIndex = realmIndex}};
}

VollarySharePlayPacket VollarySharePlayPacket::gameAction(std::int64_t turnNumber,
                                                          std::int64_t seatIndex,
                                                          std::int64_t actionID,
                                                          std::uint64_t rngStateBefore)
{
    return {GameAction{.turnNumber = turnNumber,
                       .seatIndex = seatIndex,
                       .actionID = actionID,
                       .rngStateBefore = rngStateBefore}};
}

VollarySharePlayPacket VollarySharePlayPacket::diceCommit(std::int64_t matchNumber,
                                                          std::int64_t seatIndex,
                                                          std::int64_t throwNumber,
                                                          const Bytes32& commitment)
{
    return {DiceCommit{.matchNumber = matchNumber,
                       .seatIndex = seatIndex,
                       .throwNumber = throwNumber,
                       .commitment = commitment}};
}

VollarySharePlayPacket VollarySharePlayPacket::diceReveal(std::int64_t matchNumber,
                                                          std::int64_t seatIndex,
                                                          std::int64_t throwNumber,
                                                          const Bytes32& share)
{
    return {DiceReveal{.matchNumber = matchNumber,
                       .seatIndex = seatIndex,
                       .throwNumber = throwNumber,
                       .share = share}};
}

VollarySharePlayPacket VollarySharePlayPacket::matchState(std::int64_t turnNumber,
                                                          const Bytes32& fingerprint)
{
    return {MatchState{.turnNumber = turnNumber, .fingerprint = fingerprint}};
}

VollarySharePlayPacket VollarySharePlayPacket::matchHistory(MatchHistory history)
{
    // Building a history this way does not check MatchHistory::maximumActions; only decodeJSON
    // enforces that limit.
    return {std::move(history)};
}

std::string VollarySharePlayPacket::encodedJSON() const
{
    // std::visit calls the encodeCase overload for whichever case the payload holds. The resulting
    // one-key object is then written as compact text.
    return json::encodeCompact(
        std::visit([](const auto& values) { return encodeCase(values); }, payload));
}

VollarySharePlayPacket VollarySharePlayPacket::decodeJSON(std::string_view data)
{
    const json::Value packet = json::decode(data);
    // A top-level array, string or number is refused before any case lookup, with an empty coding
    // path.
    if (!packet.is_object()) {
        throw json::DecodingError(json::DecodingErrorKind::typeMismatch, "",
                                  "Expected to decode a keyed object.");
    }

    // Only the listed case keys are counted, so unknown extra keys are tolerated.
    // {"matchState":{...},"note":1} still decodes, while an object with no case key or with two
    // case keys throws.
    const auto caseCount =
        std::count_if(caseKeys.begin(), caseKeys.end(),
                      [&](std::string_view key) { return packet.contains(key); });
    if (caseCount != 1) {
        throw json::DecodingError(json::DecodingErrorKind::typeMismatch, "",
                                  "Invalid number of keys found, expected one.");
    }

    // With exactly one case key present, at most one of these tests can succeed, so their order
    // does not change which case is decoded.
    if (packet.contains(matchResetKey)) {
        return decodeCase(packet, matchResetKey, [](const json::Value& values) {
            // Named steps keep the reading order, and so the first error reported, fixed.
            const auto seed = json::require<std::uint64_t>(values, "seed");
            const auto modeIndex = json::require<std::int64_t>(values, "modeIndex");
            const auto realmIndex = json::require<std::int64_t>(values, "realmIndex");
            return matchReset(seed, modeIndex, realmIndex);
        });
    }
    if (packet.contains(gameActionKey)) {
        return decodeCase(packet, gameActionKey, [](const json::Value& values) {
            const auto turnNumber = json::require<std::int64_t>(values, "turnNumber");
            const auto seatIndex = json::require<std::int64_t>(values, "seatIndex");
            const auto actionID = json::require<std::int64_t>(values, "actionID");
            const auto rngStateBefore = json::require<std::uint64_t>(values, "rngStateBefore");
            return gameAction(turnNumber, seatIndex, actionID, rngStateBefore);
        });
    }
    if (packet.contains(diceCommitKey)) {
        return decodeThrowCase(packet, diceCommitKey, "commitment", &diceCommit);
    }
    if (packet.contains(diceRevealKey)) {
        return decodeThrowCase(packet, diceRevealKey, "share", &diceReveal);
    }
    if (packet.contains(matchHistoryKey)) {
        return decodeCase(packet, matchHistoryKey, [](const json::Value& values) {
            MatchHistory history;
            // The history is read as seed, modeIndex, realmIndex, actions and then fingerprint,
            // and the first failure in that order is the one reported.
            history.reset.seed = json::require<std::uint64_t>(values, "seed");
            history.reset.modeIndex = json::require<std::int64_t>(values, "modeIndex");
            history.reset.realmIndex = json::require<std::int64_t>(values, "realmIndex");
            const json::Value& actions = json::requireArray(values, "actions");
            // The limit is checked before reserve, so an oversized array fails without allocating
            // room for all of its entries.
            if (actions.size() > MatchHistory::maximumActions) {
                throw json::DecodingError(json::DecodingErrorKind::dataCorrupted, "actions",
                                          "Too many actions.");
            }
            history.actions.reserve(actions.size());
            for (const json::Value& entry : actions) {
                // Entries are decoded in order, and the first malformed entry aborts the whole
                // history.
                history.actions.push_back(decodePlayedAction(entry));
            }
            history.fingerprint = requireBytes32(values, "fingerprint");
            return matchHistory(std::move(history));
        });
    }
    // When none of the earlier keys matched, matchState must be the single key present, so it is
    // decoded without its own contains check.
    return decodeCase(packet, matchStateKey, [](const json::Value& values) {
        const auto turnNumber = json::require<std::int64_t>(values, "turnNumber");
        const auto fingerprint = requireBytes32(values, "fingerprint");
        return matchState(turnNumber, fingerprint);
    });
}
