// A match kept aside and put back, and the canonical encoding of a match that two tables
// compare. A snapshot is a copy of the whole world; putting it back keeps the view of the
// table (camera, orbit, lens, realm, clock), which is the player's and not the match's.

#include "app/BrimmochTarvelWorld.h"

#include <span>

class BrimmochTarvelWorld::MatchSnapshot final : public VollaryMatchSnapshot {
public:
    explicit MatchSnapshot(const BrimmochTarvelWorld& world)
        : m_world(world)
    {
    }
    const BrimmochTarvelWorld& world() const { return m_world; }

private:
    BrimmochTarvelWorld m_world;
};

namespace {

// Little-endian, fixed width: one spelling for every value.
void append(std::string& bytes, std::uint64_t value)
{
    for (int shift = 0; shift < 64; shift += 8) {
        bytes.push_back(char((value >> shift) & 0xFF));
    }
}

void append(std::string& bytes, std::int64_t value)
{
    append(bytes, static_cast<std::uint64_t>(value));
}

void append(std::string& bytes, std::optional<std::int64_t> value)
{
    append(bytes, std::int64_t(value.has_value()));
    append(bytes, value.value_or(0));
}

void append(std::string& bytes, std::span<const std::int64_t> values)
{
    append(bytes, std::int64_t(values.size()));
    for (const std::int64_t value : values) {
        append(bytes, value);
    }
}

} // namespace

std::shared_ptr<const VollaryMatchSnapshot> BrimmochTarvelWorld::saveMatch() const
{
    return std::make_shared<MatchSnapshot>(*this);
}

void BrimmochTarvelWorld::restoreMatch(const VollaryMatchSnapshot& snapshot)
{
    const auto* saved = dynamic_cast<const MatchSnapshot*>(&snapshot);
    if (saved == nullptr) {
        return;
    }
    const VollaryVCamState vcam = m_vcam;
    const VollaryCameraPose camera = m_activeCamera;
    const float yaw = m_orbitYaw;
    const float pitch = m_orbitPitch;
    const float distance = m_orbitDistance;
    const float elapsed = m_elapsedSeconds;
    const float trauma = m_cameraTrauma;
    const std::int64_t realm = m_activeRealmIndex;
    const std::int64_t cameraPreset = m_cameraPresetIndex;
    *this = saved->world();
    m_vcam = vcam;
    m_activeCamera = camera;
    m_orbitYaw = yaw;
    m_orbitPitch = pitch;
    m_orbitDistance = distance;
    m_elapsedSeconds = elapsed;
    m_cameraTrauma = trauma;
    m_activeRealmIndex = realm;
    m_cameraPresetIndex = cameraPreset;
}

std::string BrimmochTarvelWorld::matchStateEncoding() const
{
    std::string bytes;
    append(bytes, std::int64_t(m_ruleset));
    append(bytes, m_activeModeIndex);
    append(bytes, std::int64_t(m_phase));
    append(bytes, m_activePlayerIndex);
    append(bytes, m_turnNumber);
    append(bytes, m_winnerSeatIndex);
    append(bytes, m_rngState);
    append(bytes, std::int64_t(m_isSeatHuman[0]));
    append(bytes, std::int64_t(m_isSeatHuman[1]));
    // Only the board in play: a table keeps the board of a game played before until that game
    // is set up again, and nothing reads it meanwhile.
    switch (m_ruleset) {
    case BrimmochGameRuleset::backgammon:
        append(bytes, m_bgPoints);
        append(bytes, m_bgBar);
        append(bytes, m_bgBorneOff);
        append(bytes, m_bgRemainingDice);
        append(bytes, m_bgDoublingCube);
        break;
    case BrimmochGameRuleset::royalUr:
        for (const auto& pieces : m_urPieces) {
            append(bytes, pieces);
        }
        append(bytes, m_urPendingRoll);
        break;
    case BrimmochGameRuleset::mancala:
        append(bytes, m_mancalaPits);
        break;
    }
    append(bytes, m_lastDieFaceDisplay);
    // The faces the dice show, not where they fly.
    append(bytes, std::int64_t(m_dice.size()));
    for (const VollaryDieBody& die : m_dice) {
        append(bytes, std::int64_t(die.isSettled));
        append(bytes, die.settledValue);
    }
    return bytes;
}
