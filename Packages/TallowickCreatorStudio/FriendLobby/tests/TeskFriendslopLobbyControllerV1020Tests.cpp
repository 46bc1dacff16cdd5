/*
 * Tests the lobby controller with an injected fixed draw, so room codes are predictable. Changes
 * are counted through the lobby's objectWillChange signal. The tests cover the starting state, the
 * room code form and drawing range, and the order in which regeneration publishes. They also check
 * that muting finds speakers by id, that chatter levels follow the switches and time with one
 * change per speaker, and the bounds friend levels keep over a long run.
 */
#include "TallowickCreatorStudio/FriendLobby/TeskFriendslopLobbyControllerV1020.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using Lobby = TeskFriendslopLobbyControllerV1020;

// Ignores the requested range and always yields `value`.
Lobby::UniformInteger fixed(int value)
{
    return [value](int, int) {
        return value;
    };
}

// Counts the lobby's change announcements while it lives.
struct ChangeCounter {
    // The slot captures `this`, so the counter must stay at one address while its subscription
    // lives.
    explicit ChangeCounter(Lobby& lobby)
        : subscription(lobby.objectWillChange.connect([this] { ++changes; }))
    {
    }
    int changes = 0;
    platform::Subscription subscription;
};

// Levels come back in speaker order, p1 first.
std::vector<float> levels(const Lobby& lobby)
{
    std::vector<float> result;
    for (const auto& speaker : lobby.speakers.get()) {
        result.push_back(speaker.voiceActivityLevel);
    }
    return result;
}

TEST(FriendLobby, StartsWithTheFourSpeakersAndTheReadyBanner)
{
    const Lobby lobby("NYC", "Ada", fixed(4321));
    EXPECT_EQ(lobby.roomCode.get(), "NYC-4321");
    EXPECT_TRUE(lobby.isProximityVoiceEnabled.get());
    EXPECT_TRUE(lobby.isMicLive.get());
    EXPECT_FALSE(lobby.pushToTalkEnabled.get());
    EXPECT_EQ(lobby.connectionBanner.get(), "4P Drop-In Ready \u00B7 Spatial Voice ON");
    // Fields in struct order: id, name, position, velocity, walls, muted, local player, level.
    const std::vector<TeskProximityVoiceSpeakerV1020> wanted = {
        {"p1", "Ada", {0.0f, 1.4f, 0.0f}, {}, 0, false, true, 0.18f},
        {"p2", "Kai (Co-Op)", {-2.4f, 1.4f, -1.2f}, {}, 0, false, false, 0.42f},
        {"p3", "Mina (Co-Op)", {3.1f, 1.4f, -2.5f}, {}, 0, false, false, 0.12f},
        {"p4", "Dex (Winch)", {0.5f, 4.2f, -5.0f}, {}, 1, false, false, 0.30f},
    };
    EXPECT_EQ(lobby.speakers.get(), wanted);
}

TEST(FriendLobby, RoomCodesAreThePrefixAHyphenAndFourDigits)
{
    EXPECT_EQ(Lobby("NYC", "Ada", fixed(1000)).roomCode.get(), "NYC-1000");
    EXPECT_EQ(Lobby("NYC", "Ada", fixed(9999)).roomCode.get(), "NYC-9999");
    // An empty prefix still gets the hyphen.
    EXPECT_EQ(Lobby("", "Ada", fixed(1234)).roomCode.get(), "-1234");
    EXPECT_EQ(Lobby(" duo ", "Ada", fixed(1234)).roomCode.get(), " duo -1234")
        << "the prefix is used as given";

    int lowest = 0;
    int highest = 0;
    // Records the range the controller asks for and returns its low end, giving "A-1000".
    const Lobby asked("A", "Ada", [&](int low, int high) {
        lowest = low;
        highest = high;
        return low;
    });
    EXPECT_EQ(lowest, 1000);
    EXPECT_EQ(highest, 9999);

    // Draws in 1000–9999 never start with 0, hence the first digit class.
    const std::regex form("^NYC-[1-9][0-9]{3}$");
    std::set<std::string> codes;
    // Forty real draws; the test needs only two distinct codes among them.
    for (int index = 0; index < 40; ++index) {
        const Lobby lobby("NYC", "Ada");
        EXPECT_TRUE(std::regex_match(lobby.roomCode.get(), form)) << lobby.roomCode.get();
        codes.insert(lobby.roomCode.get());
    }
    EXPECT_GT(codes.size(), 1u) << "the system's random source gives different codes";
}

TEST(FriendLobby, RegeneratingPublishesTheCodeThenTheBanner)
{
    Lobby lobby("NYC", "Ada", fixed(1111));
    std::vector<std::string> seen;
    // Both subscribers append to one list, so the list records the order of publication.
    const auto codeSubscription =
        lobby.roomCode.subscribe([&](const std::string& code) { seen.push_back(code); });
    const auto bannerSubscription =
        lobby.connectionBanner.subscribe([&](const std::string& text) { seen.push_back(text); });
    lobby.regenerateRoomCode("DUO");
    EXPECT_EQ(seen, (std::vector<std::string>{"DUO-1111", "New 4P Room DUO-1111 Open!"}));
    EXPECT_EQ(lobby.roomCode.get(), "DUO-1111");
}

TEST(FriendLobby, TogglingMuteFindsTheSpeakerById)
{
    Lobby lobby("NYC", "Ada", fixed(1111));
    ChangeCounter counter(lobby);
    // "p9" matches no speaker.
    lobby.toggleMute("p9");
    EXPECT_EQ(counter.changes, 0) << "an unknown id publishes nothing";

    lobby.toggleMute("p2");
    EXPECT_TRUE(lobby.speakers.get()[1].isMuted);
    lobby.toggleMute("p2");
    EXPECT_FALSE(lobby.speakers.get()[1].isMuted);
    EXPECT_EQ(counter.changes, 2);
}

struct ChatterCase {
    const char* name;
    bool voiceEnabled;
    bool micLive;
    const char* mutedID;
    float time;
    std::vector<float> wanted;
};

TEST(FriendLobby, ChatterLevelsFollowTheSwitchesAndTheTime)
{
    // Friend index 1 at time 0: sin 2.1 ≈ 0.863, above 0.55, so (0.863 − 0.55)·2.1 ≈ 0.658, as
    // checked below.
    const float friendAtZero = (std::sin(2.1f) - 0.55f) * 2.1f;
    // At time 1 the local level is |sin 3.1|·0.25 + 0.18 ≈ 0.19.
    const float localAtOne = std::fabs(std::sin(3.1f)) * 0.25f + 0.18f;
    const auto friendAt = [](float index, float time) {
        const float wave = std::sin(2.1f * index + time * (0.7f * index + 1.8f));
        return wave > 0.55f ? (wave - 0.55f) * 2.1f : 0.04f;
    };
    // An empty muted id matches no speaker, so toggleMute leaves everyone unmuted in those cases.
    const std::vector<ChatterCase> cases = {
        {"everything on at t = 0", true, true, "", 0.0f, {0.18f, friendAtZero, 0.04f, 0.04f}},
        {"3D voice off silences everyone", false, true, "", 1.0f, {0, 0, 0, 0}},
        {"the mic off silences only the local player",
         true,
         false,
         "",
         1.0f,
         {0, friendAt(1, 1), friendAt(2, 1), friendAt(3, 1)}},
        {"a muted friend stays silent", true, true, "p2", 0.0f, {0.18f, 0, 0.04f, 0.04f}},
        {"the local level at t = 1",
         true,
         true,
         "",
         1.0f,
         {localAtOne, friendAt(1, 1), friendAt(2, 1), friendAt(3, 1)}},
    };
    EXPECT_NEAR(friendAtZero, 0.658f, 0.001f);
    for (const ChatterCase& chatter : cases) {
        Lobby lobby("NYC", "Ada", fixed(1111));
        lobby.isProximityVoiceEnabled = chatter.voiceEnabled;
        lobby.isMicLive = chatter.micLive;
        // The switches and the mute happen before the counter exists, so only the pulse's changes
        // are counted.
        lobby.toggleMute(chatter.mutedID);
        ChangeCounter counter(lobby);
        lobby.pulseSimulatedChatter(chatter.time);
        EXPECT_EQ(levels(lobby), chatter.wanted) << chatter.name;
        // Four changes even when every level ends at 0, since each speaker is written regardless.
        EXPECT_EQ(counter.changes, 4) << chatter.name << ": one change per speaker";
    }
}

TEST(FriendLobby, FriendsAreNeverSilentAndSpeakInBurstsOfAtMostTheirPeak)
{
    Lobby lobby("NYC", "Ada", fixed(1111));
    float loudest = 0;
    // Steps of 0.01 cover times 0 to 19.99.
    for (int step = 0; step < 2000; ++step) {
        lobby.pulseSimulatedChatter(static_cast<float>(step) * 0.01f);
        for (std::size_t index = 1; index < 4; ++index) {
            const float level = lobby.speakers.get()[index].voiceActivityLevel;
            // Outside their bursts friends rest at 0.04, never 0.
            EXPECT_GT(level, 0.0f);
            // The burst peak is (1 − 0.55)·2.1 = 0.945, plus a little float slack.
            EXPECT_LE(level, 0.945f + 1e-5f);
            loudest = std::max(loudest, level);
        }
    }
    // Above 0.9 shows the bursts come close to their peak within this run.
    EXPECT_GT(loudest, 0.9f);
}

} // namespace
