#include "engine/world/VollarySharePlayPacket.h"

#include "platform/json/Json.h"

namespace json = platform::json;

namespace {

constexpr std::string_view matchResetKey = "matchReset";
constexpr std::string_view gameActionKey = "gameAction";

json::Value encodeCase(const VollarySharePlayPacket::MatchReset& reset)
{
    json::Value values = json::Value::object();
    values["seed"] = reset.seed;
    values["modeIndex"] = reset.modeIndex;
    values["realmIndex"] = reset.realmIndex;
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

// Runs `decode` on the case's object, naming the case in the coding path of any error.
template <class Decode>
auto decodeCase(const json::Value& packet, std::string_view caseKey, Decode decode)
{
    const json::Value& values = json::requireObject(packet, caseKey);
    try {
        return decode(values);
    } catch (const json::DecodingError& error) {
        throw json::DecodingError(error.kind(), std::string(caseKey) + "." + error.codingPath(),
                                  error.description());
    }
}

} // namespace

VollarySharePlayPacket VollarySharePlayPacket::matchReset(std::uint64_t seed,
                                                          std::int64_t modeIndex,
                                                          std::int64_t realmIndex)
{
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

std::string VollarySharePlayPacket::encodedJSON() const
{
    return json::encodeCompact(
        std::visit([](const auto& values) { return encodeCase(values); }, payload));
}

VollarySharePlayPacket VollarySharePlayPacket::decodeJSON(std::string_view data)
{
    const json::Value packet = json::decode(data);
    if (!packet.is_object()) {
        throw json::DecodingError(json::DecodingErrorKind::typeMismatch, "",
                                  "Expected to decode a keyed object.");
    }

    const bool hasMatchReset = packet.contains(matchResetKey);
    const bool hasGameAction = packet.contains(gameActionKey);
    if (hasMatchReset == hasGameAction) {
        throw json::DecodingError(json::DecodingErrorKind::typeMismatch, "",
                                  "Invalid number of keys found, expected one.");
    }

    if (hasMatchReset) {
        return decodeCase(packet, matchResetKey, [](const json::Value& values) {
            // Named steps keep the reading order, and so the first error reported, fixed.
            const auto seed = json::require<std::uint64_t>(values, "seed");
            const auto modeIndex = json::require<std::int64_t>(values, "modeIndex");
            const auto realmIndex = json::require<std::int64_t>(values, "realmIndex");
            return matchReset(seed, modeIndex, realmIndex);
        });
    }
    return decodeCase(packet, gameActionKey, [](const json::Value& values) {
        const auto turnNumber = json::require<std::int64_t>(values, "turnNumber");
        const auto seatIndex = json::require<std::int64_t>(values, "seatIndex");
        const auto actionID = json::require<std::int64_t>(values, "actionID");
        const auto rngStateBefore = json::require<std::uint64_t>(values, "rngStateBefore");
        return gameAction(turnNumber, seatIndex, actionID, rngStateBefore);
    });
}
