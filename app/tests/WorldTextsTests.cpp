/*
 * Tests the texts the world shows and publishes: game titles per language, store listing records
 * per locale, trailer captions, mode presets and realm names, the HUD's banner, status and action
 * lines, and the option buttons built for each rule set. Helpers decode UTF-8 to check script and
 * length, and gather every HUD text under a label for failure messages. Another helper sets up a
 * position one move from victory, so that the finished phase can be checked too. Positions that
 * play never reaches are written directly through Access before each read.
 */
#include "WorldTestSupport.h"
#include "platform/json/Json.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The code points of a UTF-8 text; a malformed sequence gives U+FFFD.
std::vector<char32_t> codePoints(std::string_view text)
{
    std::vector<char32_t> points;
    for (std::size_t index = 0; index < text.size();) {
        const auto lead = static_cast<unsigned char>(text[index]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // A sequence cut short by the end of the text yields one U+FFFD, and decoding stops there.
        if (index + length > text.size()) {
            points.push_back(0xFFFD);
            break;
        }
        // 0x3F >> (length - 1) gives the masks 0x1F, 0x0F and 0x07 for lengths 2 to 4. Each
        // continuation byte then adds its low 6 bits, so a three-byte sequence yields 4 + 6 + 6 =
        // 16 bits.
        char32_t point = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (std::size_t next = 1; next < length; ++next) {
            point = (point << 6) | (static_cast<unsigned char>(text[index + next]) & 0x3F);
        }
        points.push_back(point);
        index += length;
    }
    return points;
}

bool isDevanagariWords(std::string_view text)
{
    const std::vector<char32_t> points = codePoints(text);
    // An empty text fails. Otherwise every code point must be a space or lie in the Devanagari
    // block U+0900..U+097F, so a single Latin letter or digit fails the check.
    return !points.empty() && std::all_of(points.begin(), points.end(), [](char32_t point) {
        return point == U' ' || (point >= 0x0900 && point <= 0x097F);
    });
}

// Every text the HUD shows for the running match, each with its name for failure messages.
std::vector<std::pair<std::string, std::string>> hudTexts(const World& world)
{
    // Names come first so that a failure says which text was empty; badge and button labels repeat
    // for each item.
    std::vector<std::pair<std::string, std::string>> texts{
        {"bannerHeadline", world.bannerHeadline()},
        {"bannerSubline", world.bannerSubline()},
        {"leftStatusHeadline", world.leftStatusHeadline()},
        {"leftStatusSubline", world.leftStatusSubline()},
        {"primaryActionTitle", world.primaryActionTitle()},
        {"primaryActionSubtitle", world.primaryActionSubtitle()},
    };
    for (const VollaryPlayerBadge& badge : world.playerBadges()) {
        texts.emplace_back("badge name", badge.name);
        texts.emplace_back("badge stat", badge.subtitleStat);
    }
    for (const VollaryTacticalButton& button : world.tacticalButtons()) {
        texts.emplace_back("button title", button.title);
        texts.emplace_back("button hint", button.costOrHint);
    }
    // The winner's name exists only once a seat has won, so it is checked only then.
    if (const auto winner = world.winnerHeadlineName()) {
        texts.emplace_back("winnerHeadlineName", *winner);
    }
    return texts;
}

// The world one move before each rule set's win, the winning move then made.
void winWithSeatZero(World& world)
{
    Access::activePlayerIndex(world) = 0;
    switch (world.ruleset()) {
    case BrimmochGameRuleset::backgammon:
        // One seat-0 checker sits on point 1 and 14 are already off, so the die 1 bears it off for
        // 15. Seat 1's 15 checkers sit on point 20, out of the way.
        clearBackgammonBoard(world, {1});
        Access::bgPoints(world)[1] = 1;
        Access::bgPoints(world)[20] = -15;
        Access::bgBorneOff(world)[0] = 14;
        break;
    case BrimmochGameRuleset::royalUr:
        // Six seat-0 pieces are at step 14 and one at step 13; the pending roll of 1 moves the
        // last piece to 14. The Ur button test shows step 14 is the bear-off (12 + 2 reads "Bear
        // Off"). Seat 1 has no piece entered.
        Access::urPieces(world) = {{{14, 14, 14, 14, 14, 14, 13}, {-1, -1, -1, -1, -1, -1, -1}}};
        Access::urPendingRoll(world) = 1;
        Access::phase(world) = TurnPhase::choosingMove;
        break;
    case BrimmochGameRuleset::mancala:
        // Seat 0 has one gem left, in pit index 5, next to its store at 6, so sowing it leaves
        // seat 0's side empty.
        Access::mancalaPits(world) = {0, 0, 0, 0, 0, 1, 30, 4, 4, 4, 4, 4, 4, 3};
        break;
    }
    ASSERT_TRUE(world.executeAction(0));
    ASSERT_EQ(world.winnerSeatIndex(), 0);
}

} // namespace

TEST(WorldTexts, DisplayTitleInEveryLanguage)
{
    const World world(backgammonMode, 1);
    const auto titles = world.gameDisplayTitle();
    // One title per language, with none missing and none extra.
    ASSERT_EQ(titles.size(), VollaryLanguage::allCases().size());
    for (const VollaryLanguage language : VollaryLanguage::allCases()) {
        ASSERT_TRUE(titles.contains(language)) << language.rawValue();
        EXPECT_FALSE(titles.at(language).empty()) << language.rawValue();
    }
    EXPECT_EQ(titles.at(VollaryLanguage::english), "BRIMMOCH TARVEL");
    EXPECT_EQ(titles.at(VollaryLanguage::spanish), "TARVELO BRIMMOCHA");
    EXPECT_EQ(titles.at(VollaryLanguage::portuguese), "TARVELO BRIMMOCHA");
    const std::string& hindi = titles.at(VollaryLanguage::hindi);
    // The Hindi title is checked only for its script, not for its words.
    EXPECT_TRUE(isDevanagariWords(hindi)) << hindi;
}

TEST(WorldTexts, ListingRecordsPerLocale)
{
    const World world(backgammonMode, 1);
    const std::vector<VollaryLocalizedASCMetadata> records = world.ascMetadataCatalog();
    // Four records in the fixed locale order en-US, es-MX, hi, pt-BR; the indices below rely on
    // this order.
    ASSERT_EQ(records.size(), 4u);
    const std::vector<std::string> locales{"en-US", "es-MX", "hi", "pt-BR"};
    for (std::size_t index = 0; index < records.size(); ++index) {
        const VollaryLocalizedASCMetadata& record = records[index];
        EXPECT_EQ(record.localeCode, locales[index]);
        for (const std::string* field : {&record.appName, &record.subtitle, &record.keywords,
                                         &record.promotionalText, &record.description}) {
            EXPECT_FALSE(field->empty()) << record.localeCode;
        }
        // Each record is in its own language, not a copy of another's.
        for (std::size_t other = 0; other < index; ++other) {
            EXPECT_NE(record.subtitle, records[other].subtitle) << record.localeCode;
            EXPECT_NE(record.description, records[other].description) << record.localeCode;
        }
    }
    EXPECT_EQ(records[0].appName, "Brimmoch Tarvel: 3D Board Box");
    EXPECT_EQ(records[1].appName, "Tarvelo Brimmocha: Caja 3D");
    EXPECT_EQ(records[3].appName, "Tarvelo Brimmocha: Cofre 3D");
    EXPECT_EQ(records[3].subtitle, "Gamão, Jogo de Ur e Mancala");
    EXPECT_EQ(records[2].subtitle, "बैकगैमौन, रॉयल उर और मनकाला");

    // The Hindi name is the Hindi title with the box's strapline.
    const std::string hindiTitle = world.gameDisplayTitle().at(VollaryLanguage::hindi);
    EXPECT_EQ(records[2].appName, hindiTitle + ": 3-इन-1 3D");

    // Six lines, the second empty, each feature line a bullet.
    std::vector<std::string> lines;
    std::string line;
    // A newline is appended so that the last line, which has none after it, is pushed too.
    // std::exchange hands over the built line and leaves line empty for the next one.
    for (const char character : records[0].description + "\n") {
        if (character == '\n') {
            lines.push_back(std::exchange(line, {}));
        } else {
            line += character;
        }
    }
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_TRUE(lines[0].starts_with("Brimmoch Tarvel unites three of history's greatest"));
    EXPECT_TRUE(lines[1].empty());
    for (std::size_t index = 2; index < lines.size(); ++index) {
        EXPECT_TRUE(lines[index].starts_with("• ")) << lines[index];
    }
    EXPECT_TRUE(lines[5].ends_with("over the table link—zero ads.")) << lines[5];

    // The records encode as the listing file stores them.
    EXPECT_EQ(VollaryLocalizedASCMetadata::fromJSON(records[2].toJSON()), records[2]);
}

// Every locale's listing says what this build does the same way: remote play is the table link,
// in the word each language's own table card uses, and the 3D is drawn with Vulkan; no locale
// names another platform's call, sharing or graphics framework. The trailer captions follow the
// same rule.
TEST(WorldTexts, ListingsNameThisBuildsTableLinkAndRenderer)
{
    const World world(backgammonMode, 1);
    const auto lower = [](std::string text) {
        // Each byte goes through unsigned char, since std::tolower on a negative char is
        // undefined. In the default C locale only ASCII letters change, so Devanagari bytes pass
        // through unchanged and the Hindi word still matches.
        std::ranges::transform(text, text.begin(), [](unsigned char character) {
            return static_cast<char>(std::tolower(character));
        });
        return text;
    };
    const std::map<std::string, std::string> tableLinkWord{{"en-US", "table link"},
                                                           {"es-MX", "enlace de mesa"},
                                                           {"hi", "टेबल लिंक"},
                                                           {"pt-BR", "link da mesa"}};
    for (const VollaryLocalizedASCMetadata& record : world.ascMetadataCatalog()) {
        const std::string all =
            lower(record.keywords + "\n" + record.promotionalText + "\n" + record.description);
        // The fields are joined with newlines, so a name cannot form across two fields. Each name
        // is matched as a substring, so "metal" inside a longer word such as "metallic" fails the
        // check too.
        for (const std::string_view foreign : {"shareplay", "facetime", "metal"}) {
            EXPECT_EQ(all.find(foreign), std::string::npos) << record.localeCode << ": " << foreign;
        }
        // A listing that names remote play names it by its own language's word.
        for (const auto& [locale, word] : tableLinkWord) {
            // A locale's own word is skipped, so en-US may say "table link" but not "link da
            // mesa".
            if (locale != record.localeCode) {
                EXPECT_EQ(all.find(word), std::string::npos) << record.localeCode << ": " << word;
            }
        }
        // The store's keyword field holds at most 100 characters (not bytes: Devanagari takes
        // three of UTF-8 each).
        const auto characters = std::ranges::count_if(
            record.keywords, [](unsigned char byte) { return (byte & 0xC0) != 0x80; });
        EXPECT_LE(characters, 100) << record.localeCode;
    }
    const auto records = world.ascMetadataCatalog();
    // Beyond the absence rules, these fields must actually name the table link and Vulkan.
    EXPECT_NE(records[0].keywords.find("table link"), std::string::npos);
    EXPECT_NE(records[3].keywords.find("link da mesa"), std::string::npos);
    EXPECT_NE(records[3].description.find("link da mesa"), std::string::npos);
    EXPECT_NE(records[2].description.find("टेबल लिंक"), std::string::npos);
    EXPECT_NE(records[0].promotionalText.find("Vulkan 3D"), std::string::npos);
    for (const TrailerActCaption& caption : world.trailerActCaptions()) {
        EXPECT_EQ(lower(caption.headline + caption.subline).find("shareplay"), std::string::npos);
    }
    EXPECT_EQ(world.trailerActCaptions()[3].headline, "ROSEWOOD MANCALA + 2P TABLE LINK");
}

TEST(WorldTexts, TrailerCaptionsModePresetsAndRealms)
{
    const World world(backgammonMode, 1);
    const std::vector<TrailerActCaption> captions = world.trailerActCaptions();
    // Four captions; only the first is compared whole, including its empty optional third field.
    ASSERT_EQ(captions.size(), 4u);
    EXPECT_EQ(captions[0],
              (TrailerActCaption{"MUSEUM-GRADE 3-IN-1 STRATEGY VAULT",
                                 "Carved Walnut, Lapis Lazuli, Mother-of-Pearl & River Jade",
                                 std::nullopt}));
    EXPECT_EQ(captions[3].subline, "48 Jade Gemstones · 180° Café-Table Flip · Zero Ads");
    for (const TrailerActCaption& caption : captions) {
        EXPECT_FALSE(caption.headline.empty());
        EXPECT_FALSE(caption.subline.empty());
    }

    const std::vector<VollaryModePreset> presets = world.modePresets();
    ASSERT_EQ(presets.size(), 4u);
    const std::vector<std::string> pills{"Backgammon", "Royal Ur", "Mancala", "vs Master AI"};
    for (std::size_t index = 0; index < presets.size(); ++index) {
        // Each preset's id equals its position, 0 to 3, the same range that configureMode clamps a
        // mode index to.
        EXPECT_EQ(presets[index].id, std::int64_t(index));
        EXPECT_EQ(presets[index].pillShortTitle, pills[index]);
        EXPECT_FALSE(presets[index].fullTitle.empty());
        EXPECT_FALSE(presets[index].subtitle.empty());
    }
    // The realms are listed in the order the realm index selects them; Kalah's realm 2 names the
    // tea room below.
    EXPECT_EQ(world.realmNames(),
              (std::vector<std::string>{"Candlelit Viennese Salon", "Babylonian Lapis Sanctuary",
                                        "Kyoto Rosewood Tea Room", "Starlight Observatory Club"}));
}

TEST(WorldTexts, PrimaryActionTextsForEachGameAndPhase)
{
    struct Case {
        std::int64_t mode;
        TurnPhase phase;
        const char* title;
        const char* subtitle;
    };
    // Backgammon's subtitle lists the remaining dice in every phase except awaiting a throw. Ur
    // and Kalah show a fixed rule reminder in all four phases, and Kalah's title is the same
    // before and during the choice.
    const std::vector<Case> cases{
        {backgammonMode, TurnPhase::awaitingRollOrPit, "ROLL 2D6 IVORY", "Doubles Play 4 Moves"},
        {backgammonMode, TurnPhase::rollingDice, "ROLLING DICE...", "Remaining Dice [6, 1]"},
        {backgammonMode, TurnPhase::choosingMove, "PLAY BEST MOVE", "Remaining Dice [6, 1]"},
        {backgammonMode, TurnPhase::finished, "MATCH COMPLETE", "Remaining Dice [6, 1]"},
        {royalUrMode, TurnPhase::awaitingRollOrPit, "CAST 4D2 PYRAMIDS", "0..4 Binary Gold Tips"},
        {royalUrMode, TurnPhase::rollingDice, "ROLLING DICE...", "Rosette = Bonus Roll"},
        {royalUrMode, TurnPhase::choosingMove, "ADVANCE TOKEN", "Rosette = Bonus Roll"},
        {royalUrMode, TurnPhase::finished, "MATCH COMPLETE", "Rosette = Bonus Roll"},
        {kalahMode, TurnPhase::awaitingRollOrPit, "SOW BEST PIT",
         "Store = Bonus Turn · Empty = Capture"},
        {kalahMode, TurnPhase::rollingDice, "ROLLING DICE...",
         "Store = Bonus Turn · Empty = Capture"},
        {kalahMode, TurnPhase::choosingMove, "SOW BEST PIT",
         "Store = Bonus Turn · Empty = Capture"},
        {kalahMode, TurnPhase::finished, "MATCH COMPLETE", "Store = Bonus Turn · Empty = Capture"},
    };
    for (const Case& c : cases) {
        World world(c.mode, 1);
        // The dice are written in every mode, to show that only backgammon's texts read them.
        Access::bgRemainingDice(world) = {6, 1};
        Access::phase(world) = c.phase;
        EXPECT_EQ(world.primaryActionTitle(), c.title) << c.mode << " " << int(c.phase);
        EXPECT_EQ(world.primaryActionSubtitle(), c.subtitle) << c.mode << " " << int(c.phase);
    }

    World world(backgammonMode, 1);
    Access::phase(world) = TurnPhase::choosingMove;
    // With no dice left, the list prints as empty brackets.
    EXPECT_EQ(world.primaryActionSubtitle(), "Remaining Dice []");
}

TEST(WorldTexts, NoTextIsEmptyInAnyGameOrPhaseOfPlay)
{
    for (const std::int64_t mode : {backgammonMode, royalUrMode, kalahMode, versusComputerMode}) {
        // Seeds differ per mode, so the four matches do not share one sequence of throws.
        World world(mode, 0x5EED + std::uint64_t(mode));
        std::set<TurnPhase> phasesSeen;
        const auto check = [&](const char* moment) {
            phasesSeen.insert(world.phase());
            for (const auto& [name, text] : hudTexts(world)) {
                EXPECT_FALSE(text.empty()) << "mode " << mode << ", " << moment << ": " << name;
            }
        };
        check("opening");
        for (int turn = 0; turn < 6; ++turn) {
            // An action may be refused only once the match is over.
            ASSERT_TRUE(world.executeAction(0) || world.phase() == TurnPhase::finished);
            check("after an action");
            // After a throw, the texts are checked both while the dice fly and again once they
            // have settled.
            if (world.phase() == TurnPhase::rollingDice) {
                stepUntilSettled(world, 1.0f / 60.0f);
                check("after the dice settled");
            }
        }
        // The win guarantees that the finished phase is seen; choosingMove must come from the six
        // opening turns.
        winWithSeatZero(world);
        check("won");
        EXPECT_TRUE(phasesSeen.contains(TurnPhase::choosingMove)) << mode;
        EXPECT_TRUE(phasesSeen.contains(TurnPhase::finished)) << mode;
    }
}

TEST(WorldTexts, ReadsChangeNothing)
{
    World world(royalUrMode, 77);
    ASSERT_TRUE(world.executeAction(0));
    // The rng state and sound counter are captured after a throw, so that reading every text twice
    // can be seen to advance neither.
    const std::uint64_t rngState = world.rngState();
    const std::int64_t cues = world.soundCueCounter();
    const auto first = hudTexts(world);
    EXPECT_EQ(hudTexts(world), first);
    EXPECT_EQ(world.ascMetadataCatalog(), world.ascMetadataCatalog());
    EXPECT_EQ(world.rngState(), rngState);
    EXPECT_EQ(world.soundCueCounter(), cues);
}

TEST(WorldTexts, StatusLineNamesTurnAndRealm)
{
    World world(kalahMode, 1);
    Access::turnNumber(world) = 4;
    // Kalah's preset sets realm 2, which is named after the turn.
    EXPECT_EQ(world.leftStatusSubline(), "Turn 4 · Kyoto Rosewood Tea Room");

    // The realm named is the one whose lighting is drawn; a negative index (only a foreign
    // packet sets one) falls back to realm 0 like the palette.
    const std::vector<std::pair<std::int64_t, const char*>> realms{
        {5, "Babylonian Lapis Sanctuary"},
        {-1, "Candlelit Viennese Salon"},
        {-6, "Candlelit Viennese Salon"},
        {std::numeric_limits<std::int64_t>::min(), "Candlelit Viennese Salon"}};
    for (const auto& [realm, name] : realms) {
        world.setActiveRealmIndex(realm);
        EXPECT_EQ(world.leftStatusSubline(), std::string("Turn 4 · ") + name) << realm;
    }
}

TEST(WorldTexts, BackgammonOptionButtons)
{
    World world(backgammonMode, 1);
    Access::bgRemainingDice(world) = {6, 5};
    Access::phase(world) = TurnPhase::choosingMove;
    // Five legal steps; the first four get a button.
    ASSERT_EQ(world.legalBackgammonSteps(0).size(), 5u);
    EXPECT_EQ(world.tacticalButtons(),
              (std::vector<VollaryTacticalButton>{{1, "Pt 8->Pt 2", "Die 6", true, true},
                                                  {2, "Pt 13->Pt 7", "Die 6", true, false},
                                                  {3, "Pt 8->Pt 3", "Die 5", true, false},
                                                  {4, "Pt 13->Pt 8", "Die 5", true, false}}));

    // Entering from the bar with a hit, and bearing off, for both seats.
    clearBackgammonBoard(world, {3, 1});
    // Seat 0 enters from the bar at 25 minus the die. Die 1 gives point 24, where seat 1's single
    // checker (-1) is hit; die 3 gives point 22.
    Access::bgBar(world)[0] = 1;
    Access::bgPoints(world)[24] = -1;
    EXPECT_EQ(world.tacticalButtons(),
              (std::vector<VollaryTacticalButton>{{1, "Bar->Pt 24", "Hit Blot!", true, true},
                                                  {2, "Bar->Pt 22", "Die 3", true, false}}));
    clearBackgammonBoard(world, {6});
    // With no seat-0 checker above point 4, a 6 may bear that checker off.
    Access::bgPoints(world)[4] = 1;
    EXPECT_EQ(world.tacticalButtons(),
              (std::vector<VollaryTacticalButton>{{1, "Pt 4->Off", "Die 6", true, true}}));
    clearBackgammonBoard(world, {2});
    // Seat 1 enters at the die's own point and bears off moving upward. From the bar a 2 gives
    // point 2, and from point 23 a 2 reaches 25, off the board.
    Access::activePlayerIndex(world) = 1;
    Access::bgBar(world)[1] = 1;
    EXPECT_EQ(world.tacticalButtons().front().title, "Bar->Pt 2");
    Access::bgBar(world)[1] = 0;
    Access::bgPoints(world)[23] = -1;
    EXPECT_EQ(world.tacticalButtons().front().title, "Pt 23->Off");

    // No options while the dice fly.
    Access::phase(world) = TurnPhase::rollingDice;
    EXPECT_TRUE(world.tacticalButtons().empty());
}

TEST(WorldTexts, DoublingCubeButton)
{
    struct Case {
        std::int64_t cube;
        const char* hint;
        bool enabled;
    };
    // Each cube value shows double itself as the hint until 8, where the hint stays at 8x and the
    // button is disabled. At the opening this single button, id 4, is the only option.
    for (const Case& c : {Case{1, "Raise to 2x", true}, Case{2, "Raise to 4x", true},
                          Case{4, "Raise to 8x", true}, Case{8, "Raise to 8x", false}}) {
        World world(backgammonMode, 1);
        Access::bgDoublingCube(world) = c.cube;
        EXPECT_EQ(world.tacticalButtons(), (std::vector<VollaryTacticalButton>{
                                               {4, "Double Cube", c.hint, c.enabled, false}}))
            << c.cube;
    }
}

TEST(WorldTexts, RoyalUrOptionButtons)
{
    World world(royalUrMode, 1);
    EXPECT_TRUE(world.tacticalButtons().empty()); // a throw is awaited

    Access::phase(world) = TurnPhase::choosingMove;
    // Entering counts from step -1, so a 4 reaches step 3, shown as Sq 4 and marked as a rosette.
    // The seven unentered pieces yield only one button.
    Access::urPendingRoll(world) = 4;
    EXPECT_EQ(world.tacticalButtons(),
              (std::vector<VollaryTacticalButton>{{1, "Enter->Sq 4", "Rosette★", true, true}}));

    // A capture on the shared lane, a plain step and a bear-off.
    Access::urPieces(world) = {{{4, 12, -1, -1, -1, -1, -1}, {6, -1, -1, -1, -1, -1, -1}}};
    Access::urPendingRoll(world) = 2;
    EXPECT_EQ(world.tacticalButtons(),
              (std::vector<VollaryTacticalButton>{{1, "Sq 5->Sq 7", "Capture!", true, true},
                                                  {2, "Sq 13->Bear Off", "Step +2", true, false},
                                                  {3, "Enter->Sq 2", "Step +2", true, false}}));

    // No pending roll, no options.
    Access::urPendingRoll(world).reset();
    EXPECT_TRUE(world.tacticalButtons().empty());
}

TEST(WorldTexts, KalahOptionButtons)
{
    World world(kalahMode, 1);
    // At the opening only pits 1 to 4 of seat 0's six get buttons. Pit 3 (index 2) sows into
    // indices 3, 4, 5 and the store at 6, so it alone is marked for a bonus turn and carries the
    // last flag.
    EXPECT_EQ(world.tacticalButtons(),
              (std::vector<VollaryTacticalButton>{{1, "Sow Pit 1", "4 Gems", true, false},
                                                  {2, "Sow Pit 2", "4 Gems", true, false},
                                                  {3, "Sow Pit 3", "4 Gems · Bonus★", true, true},
                                                  {4, "Sow Pit 4", "4 Gems", true, false}}));

    // Seat 1 with 5 gems in pit 8 lands in its own store: its pit 2.
    Access::mancalaPits(world) = {4, 4, 4, 4, 4, 4, 0, 0, 5, 0, 0, 0, 0, 0};
    Access::activePlayerIndex(world) = 1;
    EXPECT_EQ(world.tacticalButtons(), (std::vector<VollaryTacticalButton>{
                                           {1, "Sow Pit 2", "5 Gems · Bonus★", true, true}}));

    // Once a seat has won, no options are offered.
    Access::winnerSeatIndex(world) = 0;
    EXPECT_TRUE(world.tacticalButtons().empty());
}
