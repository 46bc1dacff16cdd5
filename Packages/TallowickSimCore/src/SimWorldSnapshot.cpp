/*
 * Serialises a world of cargo bodies and placed chips, together with a schema version, game ID and
 * tick. encodeDeterministicJSON sorts the keys of every nested object before compact encoding, so
 * equal snapshots give identical bytes whatever order toJSON inserted its keys in. Decoding looks
 * keys up by name, so it accepts them in any order.
 */
#include "TallowickSimCore/SimWorldSnapshot.h"

#include "platform/json/Json.h"

#include <algorithm>
#include <utility>

namespace json = platform::json;

namespace {

// The same value with the keys of every object in ascending byte order, so that the compact
// encoder, which keeps a value's own key order, writes them sorted.
json::Value withSortedKeys(const json::Value& value)
{
    // Arrays keep their element order; only object keys are sorted, at every depth.
    if (value.is_array()) {
        json::Value array = json::Value::array();
        for (const json::Value& element : value) {
            array.push_back(withSortedKeys(element));
        }
        return array;
    }
    if (!value.is_object()) {
        return value;
    }
    std::vector<std::pair<std::string, const json::Value*>> members;
    for (auto member = value.begin(); member != value.end(); ++member) {
        members.emplace_back(member.key(), &member.value());
    }
    // For the top level the sorted order is cargo, chips, gameID, schemaVersion, tick.
    std::sort(members.begin(), members.end(),
              [](const auto& left, const auto& right) { return left.first < right.first; });
    json::Value object = json::Value::object();
    for (const auto& [key, member] : members) {
        object[key] = withSortedKeys(*member);
    }
    return object;
}

} // namespace

std::string SimWorldSnapshot::encodeDeterministicJSON() const
{
    // Sorting works on a temporary built by toJSON, so the snapshot itself is not changed.
    return json::encodeCompact(withSortedKeys(toJSON()));
}

SimWorldSnapshot SimWorldSnapshot::decodeDeterministicJSON(std::string_view bytes)
{
    return fromJSON(json::decode(bytes));
}

json::Value SimWorldSnapshot::toJSON() const
{
    json::Value object = json::Value::object();
    object["schemaVersion"] = schemaVersion;
    object["gameID"] = gameID;
    object["tick"] = tick;
    json::Value cargoArray = json::Value::array();
    for (const SimCargoBody& body : cargo) {
        cargoArray.push_back(body.toJSON());
    }
    object["cargo"] = std::move(cargoArray);
    json::Value chipArray = json::Value::array();
    for (const SimPlacedChip& chip : chips) {
        chipArray.push_back(chip.toJSON());
    }
    object["chips"] = std::move(chipArray);
    return object;
}

SimWorldSnapshot SimWorldSnapshot::fromJSON(const json::Value& value)
{
    SimWorldSnapshot snapshot;
    snapshot.schemaVersion = json::require<std::int64_t>(value, "schemaVersion");
    snapshot.gameID = json::require<std::string>(value, "gameID");
    // The tick is read as unsigned. Cargo and chips are appended in their saved order.
    snapshot.tick = json::require<std::uint64_t>(value, "tick");
    for (const json::Value& body : json::requireArray(value, "cargo")) {
        snapshot.cargo.push_back(SimCargoBody::fromJSON(body));
    }
    for (const json::Value& chip : json::requireArray(value, "chips")) {
        snapshot.chips.push_back(SimPlacedChip::fromJSON(chip));
    }
    return snapshot;
}
