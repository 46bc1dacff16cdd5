/*
 * Builds the in-game HUD as a view tree from a VollaryHUDViewState snapshot and wires its buttons
 * to VollaryHUDCallbacks. body wraps content in a geometry reader, so the layout is chosen from
 * the available size. A height below the threshold gives compact sizes and shorter lists, and a
 * tabletop flip with two players, the second to move, swaps the banner and dock and turns both a
 * half turn. Rows are stacked: top bar, banner or dock, an optional table link notice, a spacer,
 * then dock or banner, with the dock dropped and a victory card layered on top once there is a
 * winner. loadFonts preloads the weights the HUD sets text in into the shared text shaper.
 */
#include "engine/ui/VollaryHUDView.h"

#include "platform/draw/TextShaper.h"
#include "platform/ui/ViewLayout.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

using namespace platform::ui;

namespace {

// Falls back as the accent when no valid player is to move, and colours the table link notice.
constexpr Color amberAccent = Color::srgb(0.96, 0.78, 0.26);
constexpr Color bannerSublineColor = Color::srgb(0.72, 0.98, 0.86);
constexpr Color primaryGradientEnd = Color::srgb(1.0, 0.88, 0.36);
// The common dark fill of the HUD's panels.
constexpr Color panelBlack = Colors::black.opacity(0.74);
constexpr double halfTurn = std::numbers::pi;
// The greyed-out primary button: a near-black capsule under a white title. The platform dims
// a disabled button's title to 0.6; dimmed black on any grey stays under 2.4:1 in stored
// values, where dimmed white on this capsule keeps above 4:1 over any table.
constexpr Color disabledPrimaryTop = Color::srgb(0.10, 0.10, 0.11).opacity(0.92);
constexpr Color disabledPrimaryBottom = Color::srgb(0.06, 0.06, 0.07).opacity(0.92);

// How many seat badges and tactical options are shown, compact and full; any further ones are
// dropped.
constexpr std::size_t compactSeatBadgeCount = 2;
constexpr std::size_t fullSeatBadgeCount = 4;
constexpr std::size_t compactOptionCount = 3;
constexpr std::size_t fullOptionCount = 4;

// Every HUD text style apart from the monospaced one goes through this rounded system font.
constexpr Font rounded(double size, FontWeight weight)
{
    return Font::system(size, weight, FontDesign::rounded);
}

// The HUD's texts are set in these weights of the rounded design and the monospaced bold; a
// face serves every size of its weight.
constexpr std::array hudFonts = {
    rounded(10.5, FontWeight::semibold),
    rounded(10.5, FontWeight::bold),
    rounded(10.5, FontWeight::heavy),
    rounded(10.5, FontWeight::black),
    Font::system(10.5, FontWeight::bold, FontDesign::monospaced),
};

// Turns a player's accent triple into a Color.
Color srgb(const glm::vec3& rgb)
{
    return Color::srgb(rgb.r, rgb.g, rgb.b);
}

// A callback replaced by an empty closure presses into nothing rather than failing.
std::function<void()> buttonAction(const std::function<void()>& callback)
{
    return [callback] {
        if (callback) {
            callback();
        }
    };
}

// Binds the value when the button is built, so the press reports the id the button was made for.
std::function<void()> buttonAction(const std::function<void(std::int64_t)>& callback,
                                   std::int64_t value)
{
    return [callback, value] {
        if (callback) {
            callback(value);
        }
    };
}

// Takes at most count elements; a shorter vector comes back whole, so three players in compact
// mode give two badges and one player gives one.
template <class Element>
std::vector<Element> firstOf(const std::vector<Element>& elements, std::size_t count)
{
    return {elements.begin(),
            elements.begin() + static_cast<std::ptrdiff_t>(std::min(count, elements.size()))};
}

} // namespace

// The state is a snapshot held by value; the view is rebuilt to show any change.
VollaryHUDView::VollaryHUDView(VollaryHUDViewState state, VollaryHUDCallbacks callbacks)
    : callbacks(std::move(callbacks))
    , m_state(std::move(state))
{
}

// A negative index or one past the end of the players falls back to amber.
Color VollaryHUDView::activeAccent() const
{
    const std::int64_t index = m_state.activePlayerIndex;
    if (index >= 0 && index < static_cast<std::int64_t>(m_state.players.size())) {
        return srgb(m_state.players[static_cast<std::size_t>(index)].accentRGB);
    }
    return amberAccent;
}

View VollaryHUDView::body() const
{
    // The closure holds its own copy of the view, so it does not depend on this object staying
    // alive when the layout runs it.
    return geometryReader([view = *this](Size area) { return view.content(area); });
}

View VollaryHUDView::content(Size area) const
{
    const bool compact = area.height < compactHeightThreshold;
    // Only a two-seat game with the second seat to move is flipped, so the dock faces the player
    // across the table.
    const bool flipped =
        m_state.tabletopFlip && m_state.players.size() == 2 && m_state.activePlayerIndex == 1;

    const double columnSidePadding = 22;
    std::vector<View> rows{topBar(compact, area.width - 2 * columnSidePadding)};
    // When flipped the dock goes to the top turned a half turn and the banner comes down to the
    // bottom, also turned.
    rows.push_back(flipped ? bottomDock(compact).rotation(halfTurn) : calloutBanner(compact));
    if (m_state.tableLinkNotice) {
        rows.push_back(tableLinkNotice(*m_state.tableLinkNotice, compact));
    }
    rows.push_back(spacer(10));
    // Once there is a winner the dock is left out and the victory card, pushed below, covers the
    // rows.
    if (!m_state.winnerName) {
        rows.push_back(flipped ? calloutBanner(compact).rotation(halfTurn) : bottomDock(compact));
    }
    const double verticalPadding = compact ? 12 : 16;
    std::vector<View> layers{
        verticalStack(HorizontalAlignment::center, compact ? 6 : 10, std::move(rows))
            .padding(EdgeInsets{verticalPadding, columnSidePadding, verticalPadding,
                                columnSidePadding})};
    if (m_state.winnerName) {
        layers.push_back(victoryCard(*m_state.winnerName));
    }
    // Layers stack back to front and are sized to the whole area.
    return depthStack(std::move(layers)).frame(area.width, area.height);
}

View VollaryHUDView::topBar(bool compact, double width) const
{
    std::vector<View> badges;
    for (const VollaryPlayerBadge& badge :
         firstOf(m_state.players, compact ? compactSeatBadgeCount : fullSeatBadgeCount)) {
        badges.push_back(seatBadge(badge, compact));
    }

    // Each icon button below takes its callback through buttonAction, so an unset callback makes
    // the press do nothing.
    const VollaryHUDCallbacks& on = callbacks;
    std::vector<View> icons;
    icons.push_back(iconBtn("arrow.up.arrow.down.square", "Flip",
                            emphasisWhen(m_state.tabletopFlip), buttonAction(on.onToggleFlip)));
    icons.push_back(
        iconBtn("camera.aperture", "Lens", IconEmphasis::plain, buttonAction(on.onCycleLens)));
    icons.push_back(
        iconBtn("video.fill", "Cam", IconEmphasis::plain, buttonAction(on.onCycleCamera)));
    if (!compact) {
        icons.push_back(iconBtn("gyroscope", "Tilt", emphasisWhen(m_state.simulcam),
                                buttonAction(on.onToggleSimulcam)));
    }
    icons.push_back(iconBtn("globe.americas.fill", "Realm", IconEmphasis::plain,
                            buttonAction(on.onCycleRealm)));
    icons.push_back(
        iconBtn("person.2.fill", "Mode", IconEmphasis::plain, buttonAction(on.onOpenModeSheet)));
    icons.push_back(iconBtn(m_state.muted ? "speaker.slash.fill" : "speaker.wave.2.fill", "Sound",
                            IconEmphasis::plain, buttonAction(on.onToggleMute)));

    const View iconRow = panel(horizontalStack(VerticalAlignment::center, 6, std::move(icons)),
                               {9, 7, panelBlack, 15, Outline{Colors::white.opacity(0.16), 1}})
                             .tag("iconRow");
    const View title = titleBlock(compact);
    const View badgeRow =
        horizontalStack(VerticalAlignment::center, 7, std::move(badges)).tag("seatBadges");
    const View oneRow = horizontalStack(VerticalAlignment::top, 8,
                                        {title, spacer(4), badgeRow, spacer(4), iconRow});
    // The pills, the seat stat lines and the icons keep their full widths, and a seat's name cut
    // to an ellipsis names nobody; so unless the row has room for every part at its full width,
    // the badges get a row of their own under the title block and the icons.
    const auto fullWidth = [](const View& part) {
        constexpr double unbounded = 1e6;
        return ViewLayout(part.tag("measured"), {unbounded, 0}).element("measured")->frame.width;
    };
    // The two spacers add 2 × 4 and the four gaps between five parts add 4 × 8; parts 200, 300 and
    // 350 wide need 850 + 8 + 32 = 890.
    const double oneRowWidth =
        fullWidth(title) + fullWidth(badgeRow) + fullWidth(iconRow) + 2 * 4 + 4 * 8;
    if (oneRowWidth <= width) {
        return oneRow.tag("topBar");
    }
    // Otherwise the title and icons share the first row and the badges take a centred row beneath
    // them.
    return verticalStack(
               HorizontalAlignment::center, compact ? 6 : 10,
               {horizontalStack(VerticalAlignment::top, 8, {title, spacer(4), iconRow}), badgeRow})
        .tag("topBar");
}

View VollaryHUDView::titleBlock(bool compact) const
{
    const View titleRow = horizontalStack(
        VerticalAlignment::center, 6,
        {symbol("sparkles", Font::body(), Colors::yellow),
         text(m_state.gameTitle, rounded(compact ? 13.5 : 15, FontWeight::black), Colors::white),
         text("· " + m_state.lensBadge,
              Font::system(10.5, FontWeight::bold, FontDesign::monospaced), Colors::yellow)});

    std::vector<View> pills;
    // Each pill calls onSelectMode with its own id and carries that id in its tag; the active pill
    // is black on yellow.
    for (const HUDModePill& pill : m_state.modePills) {
        pills.push_back(text(pill.title, rounded(9.5, FontWeight::heavy),
                             pill.active ? Colors::black : Colors::white.opacity(0.9),
                             TextFit::naturalWidth)
                            .padding(8, 4)
                            .background(Shape::capsule(),
                                        pill.active ? Colors::yellow : Colors::white.opacity(0.12))
                            .button(buttonAction(callbacks.onSelectMode, pill.id))
                            .tag("modePill." + std::to_string(pill.id)));
    }
    return panel(verticalStack(
                     HorizontalAlignment::leading, 7,
                     {titleRow, horizontalStack(VerticalAlignment::center, 6, std::move(pills))}),
                 {12, 9, panelBlack, 16, Outline{Colors::yellow.opacity(0.42), 1}})
        .tag("titleBlock");
}

View VollaryHUDView::seatBadge(const VollaryPlayerBadge& badge, bool compact) const
{
    // A badge's id is compared with the active player index, so the ids are taken to be player
    // indices.
    const bool toMove = badge.id == m_state.activePlayerIndex;
    const Color accent = srgb(badge.accentRGB);
    // The seat to move keeps its accent everywhere; only a seat played here is told it moves,
    // and nobody once the match is won.
    const std::string stat =
        toMove && m_state.activeSeatPlaysHere && !m_state.winnerName
            ? badge.subtitleStat + " · " + std::string(m_state.language.yourTurnWord())
            : badge.subtitleStat;
    const View content = verticalStack(
        HorizontalAlignment::leading, 6,
        {horizontalStack(
             VerticalAlignment::center, 6,
             {shape(Shape::circle(), accent).frame(9, 9),
              text(badge.name, rounded(compact ? 10.5 : 11.5, FontWeight::heavy), Colors::white)}),
         text(stat, rounded(compact ? 10 : 10.5, FontWeight::bold),
              toMove ? Colors::yellow : Colors::white.opacity(0.84), TextFit::naturalWidth)});
    // Dark enough that the yellow stat keeps 3:1 in stored values over a bright table.
    const Color darkBadge = Color::srgb(0.16 * accent.red + 0.04, 0.16 * accent.green + 0.04,
                                        0.16 * accent.blue + 0.05, 0.92);
    // The seat to move gets the dark accent fill and a 2-point accent outline; the others get the
    // common panel and a faint white edge.
    const PanelStyle style =
        toMove ? PanelStyle{10, 8, darkBadge, 14, Outline{accent, 2}}
               : PanelStyle{10, 8, panelBlack, 14, Outline{Colors::white.opacity(0.18), 1}};
    return panel(content, style).tag("seatBadge." + std::to_string(badge.id));
}

// Loads every face in hudFonts, which covers the sizes each weight is used at.
void VollaryHUDView::loadFonts()
{
    platform::draw::TextShaper::shared().loadFonts(hudFonts);
}

VollaryHUDView::IconEmphasis VollaryHUDView::emphasisWhen(bool isOn)
{
    return isOn ? IconEmphasis::highlighted : IconEmphasis::plain;
}

// The tag carries the label, as in "iconButton.Flip", and is what layouts look buttons up by.
View VollaryHUDView::iconBtn(std::string icon, std::string label, IconEmphasis hi,
                             std::function<void()> action) const
{
    const bool isHighlighted = hi == IconEmphasis::highlighted;
    // A highlighted icon is yellow on a stronger white fill; a plain one is white on a fainter
    // fill.
    const Color color = isHighlighted ? Colors::yellow : Colors::white;
    std::string tag = "iconButton." + label;
    return panel(verticalStack(HorizontalAlignment::center, 4,
                               {symbol(std::move(icon), Font::system(11, FontWeight::bold), color),
                                text(std::move(label), rounded(8.5, FontWeight::bold), color,
                                     TextFit::naturalWidth)}),
                 {6.5, 4.5, Colors::white.opacity(isHighlighted ? 0.18 : 0.08), 9, std::nullopt})
        .button(std::move(action))
        .tag(std::move(tag));
}

// Both lines shrink and then truncate to fit, and the outline follows the accent of the seat to
// move.
View VollaryHUDView::calloutBanner(bool compact) const
{
    return panel(verticalStack(
                     HorizontalAlignment::center, 6,
                     {text(m_state.bannerHeadline, rounded(compact ? 12 : 13.5, FontWeight::black),
                           Colors::yellow, TextFit::shrinkThenTruncate),
                      text(m_state.bannerSubline,
                           rounded(compact ? 10.5 : 11.5, FontWeight::semibold), bannerSublineColor,
                           TextFit::shrinkThenTruncate)}),
                 {18, compact ? 6.0 : 8.0, panelBlack, 15,
                  Outline{activeAccent().opacity(0.68), 1.2}})
        .tag("calloutBanner");
}

View VollaryHUDView::tableLinkNotice(const std::string& words, bool compact) const
{
    // It speaks to this table's player, so it is never turned for the seat across the table;
    // a long reason wraps rather than losing its end.
    return panel(
               horizontalStack(VerticalAlignment::center, 8,
                               {symbol("shareplay", Font::system(compact ? 12 : 13.5), amberAccent),
                                text(words, rounded(compact ? 10.5 : 11.5, FontWeight::bold),
                                     Colors::white, TextFit::wrap)}),
               {14, compact ? 5.0 : 7.0, Colors::black.opacity(0.82), 13,
                Outline{amberAccent.opacity(0.8), 1.2}})
        .tag("tableLinkNotice");
}

View VollaryHUDView::bottomDock(bool compact) const
{
    // The dock's left panel: headline in white over a mint subline.
    const View statusBlock =
        panel(
            verticalStack(HorizontalAlignment::leading, 6,
                          {text(m_state.leftHeadline,
                                rounded(compact ? 11.5 : 12.5, FontWeight::black), Colors::white),
                           text(m_state.leftSubline, rounded(10, FontWeight::bold), Colors::mint)}),
            {12, 9, Colors::black.opacity(0.62), 14, std::nullopt})
            .tag("statusBlock");

    std::vector<View> items{statusBlock};
    // The options row is left out entirely when there are no tactical buttons.
    if (!m_state.tacticalButtons.empty()) {
        std::vector<View> options;
        for (const VollaryTacticalButton& option :
             firstOf(m_state.tacticalButtons, compact ? compactOptionCount : fullOptionCount)) {
            options.push_back(optionButton(option));
        }
        items.push_back(
            horizontalStack(VerticalAlignment::center, 6, std::move(options)).tag("optionsRow"));
    }
    items.push_back(primaryActionButton(compact));
    return panel(horizontalStack(VerticalAlignment::center, 12, std::move(items)),
                 {14, compact ? 8.0 : 10.0, panelBlack, 22,
                  Outline{activeAccent().opacity(0.72), 1.5}})
        .tag("bottomDock");
}

View VollaryHUDView::optionButton(const VollaryTacticalButton& option) const
{
    // The world marks its best move whoever is to play it; an option that takes no press is
    // never shown as the one to press.
    const bool isHighlighted = option.isHighlighted && option.isEnabled;
    // Highlighted options are black on yellow, enabled ones white, disabled ones white at 0.42
    // over an even fainter fill.
    const Color color = isHighlighted      ? Colors::black
                        : option.isEnabled ? Colors::white
                                           : Colors::white.opacity(0.42);
    const Color fill = isHighlighted      ? Colors::yellow
                       : option.isEnabled ? Colors::white.opacity(0.12)
                                          : Colors::white.opacity(0.05);
    // A disabled option neither takes presses nor, should one reach it, calls anything.
    std::function<void()> action = option.isEnabled
                                       ? buttonAction(callbacks.onExecuteAction, option.id)
                                       : std::function<void()>([] {});
    return panel(verticalStack(HorizontalAlignment::center, 4,
                               {text(option.title, rounded(10.5, FontWeight::heavy), color,
                                     TextFit::naturalWidth),
                                text(option.costOrHint, rounded(8.5, FontWeight::semibold), color,
                                     TextFit::naturalWidth)
                                    .opacity(0.86)}),
                 {10, 7, fill, 11, std::nullopt})
        .button(std::move(action), option.isEnabled)
        .tag("option." + std::to_string(option.id));
}

View VollaryHUDView::primaryActionButton(bool compact) const
{
    // The capsule stays outside the button, so that only the title is dimmed.
    const LinearGradient gradient = m_state.canPrimary
                                        ? LinearGradient{activeAccent(), primaryGradientEnd}
                                        : LinearGradient{disabledPrimaryTop, disabledPrimaryBottom};
    const Color ink = m_state.canPrimary ? Colors::black : Colors::white;
    // The die symbol's name comes from the face number; face 3 gives "die.face.3.fill".
    const std::string die = "die.face." + std::to_string(m_state.dieFace) + ".fill";
    // The primary action reports 0 to onExecuteAction and is enabled only when canPrimary is set;
    // the background goes on after button and tag.
    return horizontalStack(
               VerticalAlignment::center, 10,
               {symbol(die, Font::system(compact ? 20 : 22, FontWeight::bold), ink),
                verticalStack(HorizontalAlignment::leading, 5,
                              {text(m_state.primaryTitle,
                                    rounded(compact ? 12.5 : 14, FontWeight::black), ink),
                               text(m_state.primarySubtitle, rounded(9.5, FontWeight::bold), ink)
                                   .opacity(0.86)})})
        .padding(17, compact ? 9 : 11)
        .button(buttonAction(callbacks.onExecuteAction, 0), m_state.canPrimary)
        .tag("primaryAction")
        .background(Shape::capsule(), gradient);
}

View VollaryHUDView::victoryCard(const std::string& champion) const
{
    const Font buttonFont = rounded(14.5, FontWeight::heavy);
    // Rematch calls onSelectMode with 0, and Next Realm calls onNextRealmRematch.
    const View rematch =
        label("arrow.clockwise.circle.fill", std::string(m_state.language.rematchWord()),
              buttonFont, Colors::black, TextFit::wrap)
            .padding(18, 10)
            .background(Shape::capsule(), Colors::yellow)
            .button(buttonAction(callbacks.onSelectMode, 0))
            .tag("rematch");
    const View nextRealm = label("sparkles", std::string(m_state.language.nextRealmWord()),
                                 rounded(14.5, FontWeight::bold), Colors::white, TextFit::wrap)
                               .padding(18, 10)
                               .background(Shape::capsule(), Colors::white.opacity(0.18))
                               .button(buttonAction(callbacks.onNextRealmRematch))
                               .tag("nextRealm");
    // The card's texts wrap rather than truncate, so a long champion name is shown in full.
    return panel(
               verticalStack(
                   HorizontalAlignment::center, 14,
                   {symbol("crown.fill", Font::system(44), Colors::yellow),
                    text("VICTORY!", rounded(24, FontWeight::black), Colors::white, TextFit::wrap),
                    text(champion, rounded(14.5, FontWeight::semibold), Colors::mint,
                         TextFit::wrap),
                    horizontalStack(VerticalAlignment::center, 14, {rematch, nextRealm})}),
               {26, 26, Colors::black.opacity(0.86), 26, Outline{Colors::yellow, 2}})
        .tag("victoryCard");
}
