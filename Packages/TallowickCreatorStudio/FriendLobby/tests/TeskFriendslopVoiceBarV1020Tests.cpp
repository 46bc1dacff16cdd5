/*
 * Tests the voice bar by laying out body() in a 400×40 area and finding elements by their tags and
 * content. Some tests also render it at scale 1 to read pixels. They cover the dot state rules,
 * which dots wear a ring and how wide it is, dot spacing, and the switch toggling the lobby's
 * flag. They also check that a muted loud speaker draws red and that the switch's symbol is drawn
 * in both states.
 */
#include "TallowickCreatorStudio/FriendLobby/TeskFriendslopVoiceBarV1020.h"

#include "platform/ui/ImageSurface.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::ui;

namespace {

using Lobby = TeskFriendslopLobbyControllerV1020;
using DotState = SpeakerDotState;

// Every room code drawn here is "NYC-4242".
Lobby makeLobby()
{
    return Lobby("NYC", "Ada", [](int, int) { return 4242; });
}

// Collects the speaker ids of ring tags by stripping the "speakerRing:" prefix.
std::vector<std::string> ringed(const ViewLayout& layout)
{
    std::vector<std::string> ids;
    for (const LayoutElement& element : layout.elements()) {
        if (element.tag.starts_with("speakerRing:")) {
            ids.push_back(element.tag.substr(std::string("speakerRing:").size()));
        }
    }
    return ids;
}

// True only for a text element whose content matches exactly.
bool showsText(const ViewLayout& layout, const std::string& content)
{
    for (const LayoutElement& element : layout.elements()) {
        if (element.kind == ElementKind::text && element.content == content) {
            return true;
        }
    }
    return false;
}

TEST(FriendVoiceBar, ADotSpeaksOnlyAboveTheThresholdUnmutedWithVoiceOn)
{
    struct DotCase {
        float level;
        bool muted;
        bool voiceOn;
        DotState wanted;
    };
    // Edge cases: exactly 0.2 is idle, 0.21 with voice off is idle, and a muted speaker reads
    // muted at 0.9 and with voice off.
    const std::vector<DotCase> cases = {
        {0.42f, false, true, DotState::speaking}, {0.2f, false, true, DotState::idle},
        {0.21f, false, false, DotState::idle},    {0.9f, true, true, DotState::muted},
        {0.0f, true, false, DotState::muted},     {0.12f, false, true, DotState::idle},
    };
    for (const DotCase& dot : cases) {
        // All other fields keep their defaults.
        TeskProximityVoiceSpeakerV1020 speaker;
        speaker.voiceActivityLevel = dot.level;
        speaker.isMuted = dot.muted;
        EXPECT_EQ(TeskFriendslopVoiceBarV1020::dotState(speaker, dot.voiceOn), dot.wanted)
            << "level " << dot.level << ", muted " << dot.muted << ", voice " << dot.voiceOn;
    }
}

TEST(FriendVoiceBar, OnlySpeakingDotsWearTheRingWhichTakesNoRoom)
{
    Lobby lobby = makeLobby();
    const TeskFriendslopVoiceBarV1020 bar(lobby);
    const ViewLayout before(bar.body(), {400, 40});
    // The starting levels are 0.18, 0.42, 0.12 and 0.30, so only p2 and p4 pass 0.2.
    EXPECT_EQ(ringed(before), (std::vector<std::string>{"p2", "p4"}));
    EXPECT_TRUE(showsText(before, "NYC-4242"));
    EXPECT_TRUE(showsText(before, "3D Voice"));

    const auto ring = before.element("speakerRing:p2");
    ASSERT_TRUE(ring.has_value());
    // 9 × 1.55 = 13.95.
    EXPECT_NEAR(ring->frame.width, 9 * 1.55, 1e-9);
    const auto speakingDot = before.element("speakerDot:p2");
    const auto quietDot = before.element("speakerDot:p3");
    ASSERT_TRUE(speakingDot && quietDot);
    // The ring overflows without widening its dot, so both dots stay 9 wide.
    EXPECT_EQ(speakingDot->frame.width, quietDot->frame.width);
    // p2 and p3 are neighbours, so the gap is the row's spacing of 5.
    EXPECT_DOUBLE_EQ(quietDot->frame.minX() - speakingDot->frame.maxX(), 5);

    lobby.isProximityVoiceEnabled = false;
    // With voice off the pulse sets every level to 0, so no dot speaks.
    lobby.pulseSimulatedChatter(0);
    const ViewLayout silent(bar.body(), {400, 40});
    EXPECT_TRUE(ringed(silent).empty());
    EXPECT_TRUE(showsText(silent, "Voice Off"));
}

TEST(FriendVoiceBar, TheVoiceButtonTurnsThreeDimensionalVoiceOnAndOff)
{
    Lobby lobby = makeLobby();
    const TeskFriendslopVoiceBarV1020 bar(lobby);
    // Voice starts on, so the first tap turns it off and the second turns it back on. Each pass
    // lays out a fresh body, since the bar keeps no state.
    for (const bool wanted : {false, true}) {
        const ViewLayout layout(bar.body(), {400, 40});
        const auto button = layout.element("voiceSwitch");
        ASSERT_TRUE(button.has_value());
        EXPECT_TRUE(layout.activateButton(button->frame.center()));
        EXPECT_EQ(lobby.isProximityVoiceEnabled.get(), wanted);
    }
}

TEST(FriendVoiceBar, AMutedSpeakerShowsRedEvenAboveTheThreshold)
{
    Lobby lobby = makeLobby();
    // The level stays above the threshold, yet muting must win: no ring and a red fill.
    lobby.toggleMute("p2"); // stored level 0.42
    const TeskFriendslopVoiceBarV1020 bar(lobby);
    const Size area{400, 40};
    const ViewLayout layout(bar.body(), area);
    const auto dot = layout.element("speakerDot:p2");
    ASSERT_TRUE(dot.has_value());
    EXPECT_TRUE(ringed(layout) == std::vector<std::string>{"p4"});
    const auto image = renderToImage(bar.body(), area, 1);
    ASSERT_TRUE(image.has_value());
    const auto rgba = image->toRGBA8Image();
    const auto centre = dot->frame.center();
    // At scale 1 layout points map one to one onto pixels, 4 bytes each, row by row.
    const std::size_t index =
        (static_cast<std::size_t>(centre.y) * rgba.width + static_cast<std::size_t>(centre.x)) * 4;
    // The red fill at 0.6 opacity over the dark material should leave red high and green low.
    EXPECT_GT(rgba.pixels[index], 150) << "red";
    EXPECT_LT(rgba.pixels[index + 1], 120);
}

TEST(FriendVoiceBar, TheVoiceSwitchSymbolIsDrawnInBothStates)
{
    struct Case {
        bool voiceOn;
        const char* symbol;
    };
    for (const Case& testCase :
         {Case{true, "waveform.circle.fill"}, Case{false, "speaker.slash.fill"}}) {
        SCOPED_TRACE(testCase.symbol);
        Lobby lobby = makeLobby();
        lobby.isProximityVoiceEnabled = testCase.voiceOn;
        const TeskFriendslopVoiceBarV1020 bar(lobby);
        const Size area{400, 40};
        const ViewLayout layout(bar.body(), area);
        std::vector<LayoutElement> symbols;
        for (const LayoutElement& element : layout.elements()) {
            if (element.kind == ElementKind::symbol) {
                symbols.push_back(element);
            }
        }
        // Only the switch label carries a symbol, so exactly one must be laid out.
        ASSERT_EQ(symbols.size(), 1u);
        EXPECT_EQ(symbols[0].content, testCase.symbol);
        EXPECT_TRUE(isKnownSymbol(symbols[0].content));

        // Ink of the label's colour, light against the dark material, fills much of its box.
        const auto image = renderToImage(bar.body(), area, 1);
        ASSERT_TRUE(image.has_value());
        const auto rgba = image->toRGBA8Image();
        const Rect frame = symbols[0].frame;
        int inked = 0;
        int pixels = 0;
        for (auto y = static_cast<std::size_t>(frame.minY()); y < frame.maxY(); ++y) {
            for (auto x = static_cast<std::size_t>(frame.minX()); x < frame.maxX(); ++x) {
                const std::size_t index = (y * rgba.width + x) * 4;
                // A pixel counts as ink when its green channel exceeds 100 and it is more than
                // half opaque.
                inked += rgba.pixels[index + 1] > 100 && rgba.pixels[index + 3] > 128 ? 1 : 0;
                ++pixels;
            }
        }
        // More than a quarter of the symbol's box must be ink.
        EXPECT_GT(inked, pixels / 4);
    }
}

} // namespace
