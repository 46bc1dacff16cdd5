// What the world says in words: the display titles, listing records and trailer captions, the
// mode presets and realm names, and the texts and records the HUD shows for the running match.
// Everything here is computed from the state on each read; the event banner is stored state
// that the game operations set.

#include "app/BrimmochTarvelWorld.h"

#include "BracketedList.h"

#include <algorithm>
#include <fmt/format.h>

namespace {

// Each ruleset's loop in tacticalButtons stops once this many buttons are listed, so legal options
// past the fourth get no button of their own.
constexpr std::size_t maximumOptionButtons = 4;

// The modes of modePresets() whose games the trailer's captions name.
constexpr std::int64_t backgammonModeIndex = 0;
// These must equal the first fields of the matching entries in modePresets(); reordering that list
// without changing these would point a caption at another game.
constexpr std::int64_t royalUrModeIndex = 1;
constexpr std::int64_t mancalaModeIndex = 2;

// The title as a Hindi reader says it, in Devanagari.
constexpr const char* hindiTitle = "ब्रिमॉच टार्वेल";

// The realm whose name the status line shows: the one whose palette is drawn, so a negative
// index (only a foreign packet can set one) names realm 0 like the lighting does.
std::size_t realmNameSlot(std::int64_t realmIndex, std::size_t realmCount)
{
    // C++ remainder keeps the dividend's sign: index 6 of 4 realms gives 2, and index -5 gives -1,
    // which the next line turns into slot 0. realmCount must be nonzero, and realmNames() gives
    // four.
    const std::int64_t remainder = realmIndex % std::int64_t(realmCount);
    return remainder > 0 ? std::size_t(remainder) : 0;
}

std::string backgammonPositionText(std::int64_t point)
{
    return fmt::format("Pt {}", point);
}

std::string backgammonSourceText(std::int64_t fromPoint)
{
    // As a source, points 0 and 25 both read as the bar, so a step from 25 shows "Bar" and a step
    // from 7 shows "Pt 7".
    return fromPoint == 0 || fromPoint == 25 ? "Bar" : backgammonPositionText(fromPoint);
}

std::string backgammonTargetText(std::int64_t toPoint)
{
    // As a target, the same two points read as borne off, so a step to 0 shows "Off".
    return toPoint == 0 || toPoint == 25 ? "Off" : backgammonPositionText(toPoint);
}

std::string urSquareText(std::int64_t step)
{
    // Steps count from zero and squares from one, so step 0 shows "Sq 1".
    return fmt::format("Sq {}", step + 1);
}

std::string englishDescription()
{
    // Only the en-US listing record uses this long text; the other locales carry a one-line
    // description.
    return "Brimmoch Tarvel unites three of history's greatest 2-player strategy games inside "
           "one heirloom walnut, lapis lazuli, and jade 3D collector's vault.\n"
           "\n"
           "• ROYAL BACKGAMMON: 24 mother-of-pearl points, precision 3D ivory dice, blot "
           "hitting, bar re-entry, bearing off, live pip counts, and brass Doubling Cube.\n"
           "• 2600 BC ROYAL GAME OF UR: Authentic 20-square Babylonian lapis course, 4 "
           "gold-tipped tetrahedral pyramid dice, central war-lane captures, and 5 Sacred Star "
           "Rosettes.\n"
           "• ROSEWOOD KALAH MANCALA: 48 river-jade & amber gemstones with tactile sowing, store "
           "bonus turns, and opposite-pit captures.\n"
           "• 2P CAFE FLIP + TABLE LINK: Play face-to-face with 180° Tabletop Flip, challenge "
           "Grandmaster AI, or sync live over the table link—zero ads.";
}

} // namespace

std::map<VollaryLanguage, std::string> BrimmochTarvelWorld::gameDisplayTitle() const
{
    // Spanish and Portuguese share one title string; Hindi takes the same Devanagari constant that
    // the hi listing name is built from.
    return {{VollaryLanguage::english, "BRIMMOCH TARVEL"},
            {VollaryLanguage::spanish, "TARVELO BRIMMOCHA"},
            {VollaryLanguage::hindi, hindiTitle},
            {VollaryLanguage::portuguese, "TARVELO BRIMMOCHA"}};
}

std::vector<VollaryLocalizedASCMetadata> BrimmochTarvelWorld::ascMetadataCatalog() const
{
    // One record per listing locale; the Hindi app name is formatted from hindiTitle, so it stays
    // in step with the display title.
    return {
        {.localeCode = "en-US",
         .appName = "Brimmoch Tarvel: 3D Board Box",
         .subtitle = "Backgammon, Royal Ur & Mancala",
         .keywords = "backgammon,mancala,royal game of ur,board,game,strategy,dice,2 player,"
                     "table link,ancient,classic,3d",
         .promotionalText = "Three timeless strategy masterpieces—Royal Backgammon, 2600 BC "
                            "Babylonian Ur, and Rosewood Mancala—sculpted in museum-grade "
                            "Vulkan 3D!",
         .description = englishDescription()},
        {.localeCode = "es-MX",
         .appName = "Tarvelo Brimmocha: Caja 3D",
         .subtitle = "Backgammon, Ur Real y Mancala",
         .keywords = "backgammon,mancala,juego real de ur,estrategia,dados,juego de mesa,"
                     "2 jugadores,clasico,3d",
         .promotionalText = "¡Backgammon Real, el Juego Real de Ur (2600 a. C.) y Mancala de "
                            "Jade tallados en 3D fotorrealista!",
         .description = "Tres obras maestras de estrategia para 1 o 2 jugadores en un solo "
                        "cofre de colección sin anuncios."},
        {.localeCode = "hi",
         .appName = fmt::format("{}: 3-इन-1 3D", hindiTitle),
         .subtitle = "बैकगैमौन, रॉयल उर और मनकाला",
         .keywords = "बैकगैमौन,मनकाला,रणनीति,बोर्ड गेम,पासा,2 खिलाड़ी,क्लासिक,ऑफ़लाइन,3d",
         .promotionalText = "रॉयल बैकगैमौन, प्राचीन रॉयल गेम ऑफ़ उर और जेड मनकाला एक ही "
                            "प्रीमियम 3D बॉक्स में!",
         .description = "असली 3D पासे, 2-खिलाड़ी पास-एंड-प्ले और टेबल लिंक के साथ "
                        "क्लासिक रणनीति संग्रह।"},
        {.localeCode = "pt-BR",
         .appName = "Tarvelo Brimmocha: Cofre 3D",
         .subtitle = "Gamão, Jogo de Ur e Mancala",
         .keywords = "gamao,backgammon,mancala,ur,estrategia,tabuleiro,dados,2 jogadores,"
                     "link da mesa,classico,3d",
         .promotionalText = "Gamão Real, Jogo Real de Ur (2600 a.C.) e Mancala de Jade "
                            "esculpidos em 3D digno de museu!",
         .description = "Três clássicos imortais de estratégia para 1 ou 2 jogadores no mesmo "
                        "aparelho ou pelo link da mesa."},
    };
}

std::vector<TrailerActCaption> BrimmochTarvelWorld::trailerActCaptions() const
{
    // The first caption names no mode (nullopt); each of the other three carries the preset index
    // of the game it shows.
    return {
        {"MUSEUM-GRADE 3-IN-1 STRATEGY VAULT",
         "Carved Walnut, Lapis Lazuli, Mother-of-Pearl & River Jade", std::nullopt},
        {"ROYAL BACKGAMMON & DOUBLING CUBE", "Precision 3D Ivory Dice · Blot Hits · Live Pip Count",
         backgammonModeIndex},
        {"2600 BC BABYLONIAN ROYAL GAME OF UR",
         "4 Gold-Tipped Pyramid Dice · Sacred Rosettes · War-Lane Captures", royalUrModeIndex},
        {"ROSEWOOD MANCALA + 2P TABLE LINK", "48 Jade Gemstones · 180° Café-Table Flip · Zero Ads",
         mancalaModeIndex},
    };
}

std::vector<VollaryModePreset> BrimmochTarvelWorld::modePresets() const
{
    // The leading number of each entry is its mode index; the trailer's caption constants refer to
    // entries 0 to 2.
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
    // Four realms: leftStatusSubline wraps its index into this list, and applySharePlayPacket
    // drops a reset packet whose realm index falls outside it, so its length matters to both.
    return {"Candlelit Viennese Salon", "Babylonian Lapis Sanctuary", "Kyoto Rosewood Tea Room",
            "Starlight Observatory Club"};
}

std::vector<VollaryPlayerBadge> BrimmochTarvelWorld::playerBadges() const
{
    // Ur and mancala return from inside their cases, while backgammon breaks to the shared code
    // below the switch.
    switch (m_ruleset) {
    case BrimmochGameRuleset::royalUr: {
        const auto borneOff = [this](std::int64_t seat) {
            // A piece at step 14 counts as borne off; tacticalButtons labels that same step "Bear
            // Off".
            const auto count = std::count(m_urPieces[seat].begin(), m_urPieces[seat].end(), 14);
            return fmt::format("Borne Off {}/7", count);
        };
        // Both Ur badges always mark their seat as human, whatever m_isSeatHuman holds.
        return {{0, "Player 1 · Gold", borneOff(0), {0.98f, 0.82f, 0.26f}, true},
                {1, "Player 2 · Lapis", borneOff(1), {0.34f, 0.72f, 1.0f}, true}};
    }
    case BrimmochGameRuleset::mancala:
        // Pits 6 and 13 are the two stores, the same indices tacticalButtons treats as each seat's
        // own store.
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
    // Each backgammon badge shows the checkers borne off and the pip count that backgammonPipCount
    // works out for that seat.
    const auto stat = [this](std::int64_t seat) {
        return fmt::format("Off {}/15 · {} Pips", m_bgBorneOff[seat], backgammonPipCount(seat));
    };
    // Seat 1's name depends on whether it is human, so a match against the AI badges it as "Master
    // AI · Brimmoch".
    return {{0, "Player 1 · Ivory", stat(0), {0.98f, 0.86f, 0.46f}, m_isSeatHuman[0]},
            {1,
             m_isSeatHuman[1] ? "Player 2 · Brimmoch" : "Master AI · Brimmoch",
             stat(1),
             {0.94f, 0.34f, 0.32f},
             m_isSeatHuman[1]}};
}

std::optional<std::string> BrimmochTarvelWorld::winnerHeadlineName() const
{
    if (!m_winnerSeatIndex) {
        return std::nullopt;
    }
    // The headline reuses the badge name, so seat 0 in Ur reads "Player 1 · Gold Claims Victory!".
    // The seat index must be 0 or 1, since only two badges exist.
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
    // The cube value is shown bare, so a cube at 2 reads "Cube 2x".
    return fmt::format("Royal Backgammon · Cube {}x", m_bgDoublingCube);
}

std::string BrimmochTarvelWorld::leftStatusSubline() const
{
    const std::vector<std::string> realms = realmNames();
    // A negative or oversized realm index still names a realm here rather than reading outside the
    // list.
    return fmt::format("Turn {} · {}", m_turnNumber,
                       realms[realmNameSlot(m_activeRealmIndex, realms.size())]);
}

std::string BrimmochTarvelWorld::primaryActionTitle() const
{
    // While the dice fly or after the match ends, the title is the same for every ruleset.
    switch (m_phase) {
    case TurnPhase::rollingDice:
        return "ROLLING DICE...";
    case TurnPhase::finished:
        return "MATCH COMPLETE";
    case TurnPhase::awaitingRollOrPit:
    case TurnPhase::choosingMove:
        break;
    }
    // Past the first switch the phase is either awaiting a roll or choosing a move, so false here
    // means choosing a move.
    const bool awaitingRoll = m_phase == TurnPhase::awaitingRollOrPit;
    switch (m_ruleset) {
    case BrimmochGameRuleset::royalUr:
        return awaitingRoll ? "CAST 4D2 PYRAMIDS" : "ADVANCE TOKEN";
    case BrimmochGameRuleset::mancala:
        // Mancala has no dice, so one title serves both phases.
        return "SOW BEST PIT";
    case BrimmochGameRuleset::backgammon:
        break;
    }
    return awaitingRoll ? "ROLL 2D6 IVORY" : "PLAY BEST MOVE";
}

std::string BrimmochTarvelWorld::primaryActionSubtitle() const
{
    // This is not gated on the phase, so during rollingDice or finished awaitingRoll is false and
    // backgammon shows its remaining dice.
    const bool awaitingRoll = m_phase == TurnPhase::awaitingRollOrPit;
    switch (m_ruleset) {
    case BrimmochGameRuleset::royalUr:
        return awaitingRoll ? "0..4 Binary Gold Tips" : "Rosette = Bonus Roll";
    case BrimmochGameRuleset::mancala:
        return "Store = Bonus Turn · Empty = Capture";
    case BrimmochGameRuleset::backgammon:
        break;
    }
    // The list shows m_bgRemainingDice as resolveBackgammonThrow left it, with four entries after
    // doubles.
    return awaitingRoll ? "Doubles Play 4 Moves"
                        : "Remaining Dice " + bracketedList(m_bgRemainingDice);
}

std::vector<VollaryTacticalButton> BrimmochTarvelWorld::tacticalButtons() const
{
    std::vector<VollaryTacticalButton> buttons;
    // Once a winner exists no buttons are offered, matching executeAction refusing every action.
    if (m_winnerSeatIndex) {
        return buttons;
    }
    const std::int64_t seat = m_activePlayerIndex;
    // Button k runs action k + 1, which picks the k-th listed option.
    const auto nextID = [&buttons] {
        // nextID runs inside the initializer before push_back, so the first button gets 1, the
        // second 2, and so on.
        return std::int64_t(buttons.size()) + 1;
    };

    switch (m_ruleset) {
    case BrimmochGameRuleset::backgammon:
        if (m_phase == TurnPhase::awaitingRollOrPit) {
            // Doubling stops at 8: a cube at 1 offers 2, at 2 offers 4, at 4 offers 8 (8 is not
            // below 7), and a cube already at 8 shows 8 with the button disabled.
            const std::int64_t raisedTo = m_bgDoublingCube * 2 < 7 ? m_bgDoublingCube * 2 : 8;
            // The cube button uses its own fixed id, not nextID, so it never collides with the
            // option ids.
            buttons.push_back({.id = doublingCubeActionID,
                               .title = "Double Cube",
                               .costOrHint = fmt::format("Raise to {}x", raisedTo),
                               .isEnabled = m_bgDoublingCube < 8,
                               .isHighlighted = false});
        } else if (m_phase == TurnPhase::choosingMove) {
            // Buttons follow the order of legalBackgammonSteps, so the first legal step becomes
            // the highlighted default.
            for (const BackgammonStepOption& step : legalBackgammonSteps(seat)) {
                if (buttons.size() == maximumOptionButtons) {
                    break;
                }
                // buttons.empty() is read before the push, so only the first step button is
                // highlighted.
                buttons.push_back({.id = nextID(),
                                   .title = backgammonSourceText(step.fromPoint) + "->" +
                                            backgammonTargetText(step.toPoint),
                                   .costOrHint = step.hitsBlot
                                                     ? "Hit Blot!"
                                                     : fmt::format("Die {}", step.dieUsed),
                                   .isEnabled = true,
                                   .isHighlighted = buttons.empty()});
            }
        }
        break;
    case BrimmochGameRuleset::royalUr:
        // A pending roll exists only after a nonzero roll with at least one legal move;
        // resolveRoyalUrThrow clears it otherwise.
        if (m_phase != TurnPhase::choosingMove || !m_urPendingRoll) {
            break;
        }
        for (const UrPieceMove& move : legalUrPieceMoves(seat, *m_urPendingRoll)) {
            if (buttons.size() == maximumOptionButtons) {
                break;
            }
            // A negative step means the piece has not entered the course yet.
            const std::int64_t from = m_urPieces[seat][std::size_t(move.pieceIdx)];
            // A move landing on a rosette is hinted as such even if it also captures.
            std::string hint = move.rosette    ? "Rosette★"
                               : move.captures ? "Capture!"
                                               : fmt::format("Step +{}", *m_urPendingRoll);
            // For example, a piece at -1 moving to step 3 reads "Enter->Sq 4", and one reaching
            // step 14 reads "...->Bear Off".
            buttons.push_back(
                {.id = nextID(),
                 .title =
                     (from < 0 ? std::string("Enter") : urSquareText(from)) + "->" +
                     (move.destStep == 14 ? std::string("Bear Off") : urSquareText(move.destStep)),
                 .costOrHint = std::move(hint),
                 .isEnabled = true,
                 .isHighlighted = move.captures || move.rosette});
        }
        break;
    case BrimmochGameRuleset::mancala: {
        // Seat 0 sows toward store 6 and seat 1 toward store 13.
        const std::int64_t ownStore = seat == 0 ? 6 : 13;
        for (const std::int64_t pit : legalMancalaPits(seat)) {
            if (buttons.size() == maximumOptionButtons) {
                break;
            }
            const std::int64_t gems = m_mancalaPits[std::size_t(pit)];
            // The last gem lands at (pit + gems) mod 14: seat 0 sowing pit 2 with 4 gems reaches
            // 6, its store, so the button is marked for a bonus turn.
            const bool bonus = (pit + gems) % 14 == ownStore;
            buttons.push_back({.id = nextID(),
                               .title = fmt::format("Sow Pit {}", seat == 0 ? pit + 1 : pit - 6),
                               .costOrHint = bonus ? fmt::format("{} Gems · Bonus★", gems)
                                                   : fmt::format("{} Gems", gems),
                               .isEnabled = true,
                               .isHighlighted = bonus});
        }
        break;
    }
    }
    return buttons;
}
