/*
 * Builds the voice bar as a fresh view tree on every body() call, reading the lobby's current
 * published values. The tree holds a room chip, a voice switch button and a row of speaker dots.
 * dotState chooses each dot's fill and whether it gets a ring. Tags name the chip, switch, dots
 * and rings so layouts can find them. The switch's action writes back into the lobby through a
 * captured pointer.
 */
#include "TallowickCreatorStudio/FriendLobby/TeskFriendslopVoiceBarV1020.h"

#include "platform/ui/View.h"

#include <vector>

using namespace platform::ui;

namespace {

// Colour components are fractions of 1; the 8-bit values are divided by 255.
constexpr Color cyan{100 / 255.0, 210 / 255.0, 1, 1};
constexpr Color red{1, 69 / 255.0, 58 / 255.0, 1};
// The ultra-thin material over the dark stage.
constexpr Color thinMaterial{0.16, 0.16, 0.18, 0.55};

constexpr double ringLineWidth = 2;

} // namespace

TeskFriendslopVoiceBarV1020::TeskFriendslopVoiceBarV1020(TeskFriendslopLobbyControllerV1020& lobby)
    : m_lobby(lobby)
{
}

// The threshold is strict, so a level of exactly 0.2 is idle. Muting outranks level: a muted dot
// reads muted however loud it is, and an unmuted dot with voice off is idle.
SpeakerDotState TeskFriendslopVoiceBarV1020::dotState(const TeskProximityVoiceSpeakerV1020& speaker,
                                                      bool isProximityVoiceEnabled)
{
    if (speaker.voiceActivityLevel > speakingThreshold && !speaker.isMuted &&
        isProximityVoiceEnabled) {
        return SpeakerDotState::speaking;
    }
    return speaker.isMuted ? SpeakerDotState::muted : SpeakerDotState::idle;
}

View TeskFriendslopVoiceBarV1020::roomChip() const
{
    return text(m_lobby.roomCode.get(), Font::system(11, FontWeight::black, FontDesign::monospaced),
                cyan, TextFit::naturalWidth)
        .padding(8, 4)
        .background(Shape::capsule(), cyan.opacity(0.16))
        .tag("roomChip");
}

View TeskFriendslopVoiceBarV1020::voiceSwitch() const
{
    const bool isOn = m_lobby.isProximityVoiceEnabled.get();
    const Font font = Font::system(11, FontWeight::bold);
    // The tap action keeps this pointer, so the lobby must outlive any view built here. Flipping
    // the published flag notifies the lobby's observers.
    TeskFriendslopLobbyControllerV1020* const lobby = &m_lobby;
    return (isOn ? label("waveform.circle.fill", "3D Voice", font, Colors::green,
                         TextFit::naturalWidth)
                 : label("speaker.slash.fill", "Voice Off", font, Colors::secondary,
                         TextFit::naturalWidth))
        .button([lobby] { lobby->isProximityVoiceEnabled = !lobby->isProximityVoiceEnabled.get(); })
        .tag("voiceSwitch");
}

View TeskFriendslopVoiceBarV1020::speakerDots() const
{
    const bool isVoiceOn = m_lobby.isProximityVoiceEnabled.get();
    std::vector<View> dots;
    for (const TeskProximityVoiceSpeakerV1020& speaker : m_lobby.speakers.get()) {
        const SpeakerDotState state = dotState(speaker, isVoiceOn);
        const Color fill = state == SpeakerDotState::speaking ? Colors::green
                           : state == SpeakerDotState::muted  ? red.opacity(0.6)
                                                              : Colors::white.opacity(0.25);
        // The base dot is a filled 9×9 circle.
        std::vector<View> layers{shape(Shape::circle(), fill).frame(dotDiameter, dotDiameter)};
        if (state == SpeakerDotState::speaking) {
            // The ring is drawn larger than the dot without taking more room in the row.
            const double ringDiameter = dotDiameter * speakingRingScale;
            layers.push_back(View()
                                 .frame(ringDiameter, ringDiameter)
                                 .border(Shape::circle(), Colors::green.opacity(0.9), ringLineWidth)
                                 .tag("speakerRing:" + speaker.id));
        }
        // Framing the stack back to 9×9 lets the ring overflow without widening the dot, so every
        // dot takes the same room and neighbours stay 5 apart.
        dots.push_back(depthStack(std::move(layers))
                           .frame(dotDiameter, dotDiameter)
                           .tag("speakerDot:" + speaker.id));
    }
    return horizontalStack(VerticalAlignment::center, 5, std::move(dots));
}

View TeskFriendslopVoiceBarV1020::body() const
{
    // The three parts sit 8 apart, padded 10 by 6, on a capsule with a 1-wide translucent white
    // edge.
    return horizontalStack(VerticalAlignment::center, 8, {roomChip(), voiceSwitch(), speakerDots()})
        .padding(10, 6)
        .background(Shape::capsule(), thinMaterial)
        .border(Shape::capsule(), Colors::white.opacity(0.18), 1)
        .tag("voiceBar");
}
