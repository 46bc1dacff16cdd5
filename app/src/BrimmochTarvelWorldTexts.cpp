// What the world says in words: mode presets, realm names, seat badges and the victory
// headline, plus the status, primary-button and listing texts.
//
// FIXME: Only the mode presets, realm names, seat badges, victory headline and status card are
// final. The display titles (English only) and the primary-button texts are stand-ins, the
// option buttons are none, and the listing records and trailer captions are empty.

#include "app/BrimmochTarvelWorld.h"

#include <fmt/format.h>

namespace {

// The realm whose name the status line shows; a negative index (only a foreign packet can set
// one) counts back from the last realm.
std::size_t realmNameSlot(std::int64_t realmIndex, std::size_t realmCount)
{
    const auto count = std::int64_t(realmCount);
    return std::size_t(((realmIndex % count) + count) % count);
}

} // namespace

std::map<VollaryLanguage, std::string> BrimmochTarvelWorld::gameDisplayTitle() const
{
    return {{VollaryLanguage::english, "BRIMMOCH TARVEL"}};
}

std::vector<VollaryLocalizedASCMetadata> BrimmochTarvelWorld::ascMetadataCatalog() const
{
    return {};
}

std::vector<VollaryTrailerActCaption> BrimmochTarvelWorld::trailerActCaptions() const
{
    return {};
}

std::vector<VollaryModePreset> BrimmochTarvelWorld::modePresets() const
{
    return {
        {0, "Backgammon", "Royal Backgammon (2P Pass & Play)",
         "24 mother-of-pearl points, blot hits, bar re-entry & brass Doubling Cube"},
        {1, "Royal Ur", "2600 BC Royal Game of Ur (2P)",
         "Babylonian 20-square lapis board, 4d2 pyramid dice & 5 Sacred Star Rosettes"},
        {2, "Mancala", "Rosewood Kalah Mancala (2P)",
         "48 river-jade & amber gemstones with bonus store turns & opposite captures"},
        {3, "vs Master AI", "Royal Backgammon vs Grandmaster AI",
         "Challenge our 2-ply expectiminimax AI master in the candlelit salon"},
    };
}

std::vector<std::string> BrimmochTarvelWorld::realmNames() const
{
    return {"Candlelit Viennese Salon", "Babylonian Lapis Sanctuary", "Kyoto Rosewood Tea Room",
            "Starlight Observatory Club"};
}

std::vector<VollaryPlayerBadge> BrimmochTarvelWorld::playerBadges() const
{
    switch (m_ruleset) {
    case BrimmochGameRuleset::royalUr: {
        const auto borneOff = [this](std::int64_t seat) {
            std::int64_t count = 0;
            for (const std::int64_t step : m_urPieces[seat])
                count += step == 14 ? 1 : 0;
            return fmt::format("Borne Off {}/7", count);
        };
        return {{0, "Player 1 · Gold", borneOff(0), {0.98f, 0.82f, 0.26f}, true},
                {1, "Player 2 · Lapis", borneOff(1), {0.34f, 0.72f, 1.0f}, true}};
    }
    case BrimmochGameRuleset::mancala:
        return {{0,
                 "Player 1 · Jade",
                 fmt::format("Store {} Gems", m_mancalaPits[6]),
                 {0.32f, 0.92f, 0.66f},
                 true},
                {1,
                 "Player 2 · Amber",
                 fmt::format("Store {} Gems", m_mancalaPits[13]),
                 {0.98f, 0.72f, 0.26f},
                 true}};
    case BrimmochGameRuleset::backgammon:
        break;
    }
    const auto stat = [this](std::int64_t seat) {
        return fmt::format("Off {}/15 · {} Pips", m_bgBorneOff[seat], backgammonPipCount(seat));
    };
    return {{0, "Player 1 · Ivory", stat(0), {0.98f, 0.86f, 0.46f}, m_isSeatHuman[0]},
            {1,
             m_isSeatHuman[1] ? "Player 2 · Brimmoch" : "Master AI · Brimmoch",
             stat(1),
             {0.94f, 0.34f, 0.32f},
             m_isSeatHuman[1]}};
}

std::optional<std::string> BrimmochTarvelWorld::winnerHeadlineName() const
{
    if (!m_winnerSeatIndex)
        return std::nullopt;
    return playerBadges()[std::size_t(*m_winnerSeatIndex)].name + " Claims Victory!";
}

std::string BrimmochTarvelWorld::leftStatusHeadline() const
{
    switch (m_ruleset) {
    case BrimmochGameRuleset::royalUr:
        return "2600 BC Royal Game of Ur";
    case BrimmochGameRuleset::mancala:
        return "Rosewood Kalah Mancala";
    case BrimmochGameRuleset::backgammon:
        break;
    }
    return fmt::format("Royal Backgammon · Cube {}x", m_bgDoublingCube);
}

std::string BrimmochTarvelWorld::leftStatusSubline() const
{
    const std::vector<std::string> realms = realmNames();
    return fmt::format("Turn {} · {}", m_turnNumber,
                       realms[realmNameSlot(m_activeRealmIndex, realms.size())]);
}

std::string BrimmochTarvelWorld::primaryActionTitle() const
{
    switch (m_phase) {
    case TurnPhase::rollingDice:
        return "ROLLING DICE...";
    case TurnPhase::finished:
        return "MATCH COMPLETE";
    case TurnPhase::awaitingRollOrPit:
        return m_ruleset == BrimmochGameRuleset::mancala ? "SOW BEST PIT" : "ROLL";
    case TurnPhase::choosingMove:
        break;
    }
    return "PLAY BEST MOVE";
}

std::string BrimmochTarvelWorld::primaryActionSubtitle() const
{
    return {};
}

std::vector<VollaryTacticalButton> BrimmochTarvelWorld::tacticalButtons() const
{
    return {};
}
