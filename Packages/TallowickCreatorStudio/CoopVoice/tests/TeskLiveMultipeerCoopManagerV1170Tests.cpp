#include "TallowickCreatorStudio/CoopVoice/TeskLiveMultipeerCoopManagerV1170.h"

#include "TallowickCreatorStudio/CoopVoice/TeskIMAADPCMVoiceCodecV1170.h"

#include "PrivateNetworkNamespace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numbers>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Manager = TeskLiveMultipeerCoopManagerV1170;

constexpr auto generous = 30s;

class CoopSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const auto reason = platform::peers::testing::enterPrivateNetworkNamespace()) {
            GTEST_SKIP() << "no private network namespace for multicast: " << *reason;
        }
    }

    std::unique_ptr<Manager>
    makeManager(const std::string& name,
                const platform::Clock& clock = platform::SteadyClock::shared())
    {
        platform::peers::NearbyConfiguration network;
        network.interfaceAddress = "127.0.0.1";
        network.timings.beaconInterval = 100ms;
        network.timings.retryInterval = 50ms;
        network.timings.keepAliveInterval = 100ms;
        network.timings.tickInterval = 10ms;
        return std::make_unique<Manager>(
            Manager::Dependencies{m_actor, clock, network, name, std::nullopt});
    }

    bool waitFor(const std::function<bool()>& condition)
    {
        return m_actor.runUntil(condition, generous);
    }

    static bool connectedTo(const Manager& manager, std::size_t count)
    {
        return manager.connectedPeerNames->size() == count;
    }

    // Two managers of one room, connected to each other.
    std::pair<std::unique_ptr<Manager>, std::unique_ptr<Manager>>
    connectedPair(const platform::Clock& clock = platform::SteadyClock::shared())
    {
        auto first = makeManager("Ada", clock);
        auto second = makeManager("Bea", clock);
        first->startCoopLobby("duo");
        second->startCoopLobby("duo");
        EXPECT_TRUE(waitFor([&] { return connectedTo(*first, 1) && connectedTo(*second, 1); }));
        return {std::move(first), std::move(second)};
    }

    platform::MainActor m_actor;
};

const TeskRemoteCoopAvatarV1170* avatarOf(const Manager& manager, const Manager& sender)
{
    const std::string id = platform::peers::peerIdText(sender.peerId());
    for (const auto& avatar : manager.remoteAvatars.get()) {
        if (avatar.id == id) {
            return &avatar;
        }
    }
    return nullptr;
}

TEST_F(CoopSessionTest, FourOfOneRoomFormOneSessionExchangeStatesAndAFifthIsRefused)
{
    std::vector<std::unique_ptr<Manager>> managers;
    for (const char* name : {"Ada", "Bea", "Cy", "Dee"}) {
        managers.push_back(makeManager(name));
        managers.back()->startCoopLobby("abc-12");
    }
    EXPECT_EQ(managers[0]->roomCode.get(), "ABC-12");
    const auto allConnected = [&] {
        return std::all_of(managers.begin(), managers.end(),
                           [](const auto& manager) { return connectedTo(*manager, 3); });
    };
    ASSERT_TRUE(waitFor(allConnected));
    EXPECT_TRUE(managers[0]->statusText->starts_with("CONNECTED: "));

    for (std::size_t index = 0; index < managers.size(); ++index) {
        managers[index]->broadcastLocalState({static_cast<float>(index), 0.0f, -5.0f}, 0.0f,
                                             index == 1, false, -1);
    }
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(managers.begin(), managers.end(),
                           [](const auto& manager) { return manager->remoteAvatars->size() == 3; });
    }));
    const TeskRemoteCoopAvatarV1170* bea = avatarOf(*managers[3], *managers[1]);
    ASSERT_NE(bea, nullptr);
    EXPECT_EQ(bea->callsign, "Bea");
    EXPECT_EQ(bea->worldPos, glm::vec3(1.0f, 0.0f, -5.0f));
    EXPECT_TRUE(bea->carryingConEdCore);

    auto fifth = makeManager("Eve");
    fifth->startCoopLobby("ABC-12");
    // None of the four invites the fifth. It invites each of them in turn and is turned away,
    // by the four for their full sessions or, past three pending invitations, by its own cap.
    ASSERT_TRUE(waitFor([&] {
        std::uint64_t refusals = fifth->nearbyPeer()->statistics().refusedOverCapacity;
        for (const auto& manager : managers) {
            refusals += manager->nearbyPeer()->statistics().refusedOverCapacity;
        }
        return refusals >= managers.size();
    }));
    EXPECT_TRUE(fifth->connectedPeerNames->empty());
    EXPECT_TRUE(allConnected());
}

TEST_F(CoopSessionTest, PeersOfAnotherRoomAreNeitherInvitedNorAccepted)
{
    auto red = makeManager("Red");
    auto blue = makeManager("Blue");
    auto alsoRed = makeManager("Rosa");
    red->startCoopLobby("RED");
    blue->startCoopLobby("BLUE");
    alsoRed->startCoopLobby("red");
    ASSERT_TRUE(waitFor([&] { return connectedTo(*red, 1) && connectedTo(*alsoRed, 1); }));
    // Beacons come ten times a second from each peer: let the blue one hear plenty of red ones.
    ASSERT_TRUE(waitFor([&] { return blue->nearbyPeer()->statistics().datagramsReceived >= 40; }));
    EXPECT_TRUE(blue->connectedPeerNames->empty());
    EXPECT_EQ(red->connectedPeerNames.get(), std::vector<std::string>{"Rosa"});
    EXPECT_EQ(blue->nearbyPeer()->statistics().droppedFromStrangers, 0u);
}

TEST_F(CoopSessionTest, APeerLeavingRemovesItsAvatarButKeepsTheBots)
{
    auto pair = connectedPair();
    auto& first = pair.first;
    auto& second = pair.second;
    second->broadcastLocalState({1.0f, 0.0f, 0.0f}, 0.0f, false, false, -1);
    ASSERT_TRUE(waitFor([&] { return avatarOf(*first, *second) != nullptr; }));
    first->toggleSoloConvoyBotPreview();
    ASSERT_EQ(first->remoteAvatars->size(), 3u);
    EXPECT_EQ(first->remoteAvatars->at(1).id, "convoy_sim_gunner");

    second->stopCoopLobby();
    ASSERT_TRUE(waitFor([&] { return connectedTo(*first, 0); }));
    EXPECT_EQ(first->statusText.get(), "Broadcasting Room DUO \u00B7 Waiting for Squadmates\u2026");
    ASSERT_EQ(first->remoteAvatars->size(), 2u);
    EXPECT_EQ(first->remoteAvatars->at(0).id, "convoy_sim_gunner");
}

// Also measures the time from a state's send to the receiving avatar's update, reported as a
// test property; nothing here depends on how fast it is.
TEST_F(CoopSessionTest, StatesLeaveAtMostEveryFiftyMilliseconds)
{
    platform::ManualClock clock;
    auto pair = connectedPair(clock);
    auto& sender = pair.first;
    auto& receiver = pair.second;
    std::vector<glm::vec3> seen;
    std::chrono::steady_clock::time_point updated;
    const platform::Subscription subscription =
        receiver->remoteAvatars.subscribe([&](const std::vector<TeskRemoteCoopAvatarV1170>& all) {
            for (const auto& avatar : all) {
                if (!avatar.id.starts_with(Manager::botIdPrefix)) {
                    seen.push_back(avatar.worldPos);
                    updated = std::chrono::steady_clock::now();
                }
            }
        });
    const auto sendAndWait = [&](glm::vec3 pos) {
        sender->broadcastLocalState(pos, 0.0f, false, false, -1);
        return waitFor([&] { return !seen.empty() && seen.back() == pos; });
    };
    ASSERT_TRUE(sendAndWait({1.0f, 0.0f, 0.0f}));
    clock.advance(30ms);
    sender->broadcastLocalState({2.0f, 0.0f, 0.0f}, 0.0f, false, false, -1);
    clock.advance(20ms);
    ASSERT_TRUE(sendAndWait({3.0f, 0.0f, 0.0f}));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), glm::vec3(2.0f, 0.0f, 0.0f)), 0);

    std::vector<double> latencies;
    for (int packet = 0; packet < 1000; ++packet) {
        clock.advance(50ms);
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_TRUE(sendAndWait({static_cast<float>(packet), 5.0f, 0.0f}));
        latencies.push_back(std::chrono::duration<double, std::micro>(updated - sent).count());
    }
    std::nth_element(latencies.begin(), latencies.begin() + 500, latencies.end());
    RecordProperty("median_state_latency_us", std::to_string(latencies[500]));
    std::printf("median state latency over 1000 packets: %.1f us\n", latencies[500]);
}

// Root mean square of what is left after the best fit of a sinusoid at `frequency`, against
// the fitted sinusoid's own power, in dB.
double toneSNR(const std::vector<float>& samples, double frequency, double rate)
{
    double sinSin = 0, cosCos = 0, sinCos = 0, sampleSin = 0, sampleCos = 0;
    for (std::size_t index = 0; index < samples.size(); ++index) {
        const double phase = 2.0 * std::numbers::pi * frequency * static_cast<double>(index) / rate;
        const double s = std::sin(phase);
        const double c = std::cos(phase);
        sinSin += s * s;
        cosCos += c * c;
        sinCos += s * c;
        sampleSin += samples[index] * s;
        sampleCos += samples[index] * c;
    }
    const double determinant = sinSin * cosCos - sinCos * sinCos;
    const double a = (sampleSin * cosCos - sampleCos * sinCos) / determinant;
    const double b = (sampleCos * sinSin - sampleSin * sinCos) / determinant;
    double signal = 0, noise = 0;
    for (std::size_t index = 0; index < samples.size(); ++index) {
        const double phase = 2.0 * std::numbers::pi * frequency * static_cast<double>(index) / rate;
        const double fitted = a * std::sin(phase) + b * std::cos(phase);
        signal += fitted * fitted;
        noise += (samples[index] - fitted) * (samples[index] - fitted);
    }
    return 10.0 * std::log10(signal / noise);
}

// The codec's own ratio on the microphone's tone, cut into the capture buffers the live path
// sends: every packet starts its step size afresh, which costs the short live packets more than
// the audit's one long packet.
double codecSNR(const std::vector<float>& microphone)
{
    std::vector<float> sent;
    std::vector<float> decoded;
    for (std::size_t start = 0; start + 1024 <= microphone.size(); start += 1024) {
        const auto packet = TeskLive3DProximityVoiceEngineV1170::encodeCaptureBuffer(
            std::span(microphone).subspan(start, 1024),
            platform::audio::AudioEngine::mixSampleRate);
        const auto voice = TeskIMAADPCMVoiceCodecV1170::decodeToFloat32(packet->packet);
        for (std::size_t frame = start; frame < start + 1024; frame += 3) {
            sent.push_back(microphone[frame]);
        }
        decoded.insert(decoded.end(), voice->samples.begin(), voice->samples.end());
    }
    return TeskIMAADPCMVoiceCodecV1170::measureSNRDB(sent, decoded);
}

// A tone captured through SDL's disk driver at one manager, sent over the session and played at
// the other, where a tap on the mix hears what the speakers would.
TEST_F(CoopSessionTest, VoiceTravelsFromOneMicrophoneToTheOtherMix)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("coop-voice-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path input = folder / "microphone.raw";
    std::vector<float> microphone;
    const double rate = platform::audio::AudioEngine::mixSampleRate;
    for (int index = 0; index < static_cast<int>(rate * 3); ++index) {
        microphone.push_back(
            static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 420.0 * index / rate)));
    }
    std::ofstream(input, std::ios::binary)
        .write(reinterpret_cast<const char*>(microphone.data()),
               static_cast<std::streamsize>(microphone.size() * sizeof(float)));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", input.c_str(), 1);
    setenv("SDL_DISKAUDIOFILE", (folder / "speakers.raw").c_str(), 1);

    auto pair = connectedPair();
    auto& talker = pair.first;
    auto& listener = pair.second;
    // The talker stands where the listener is, so the voice arrives centred and unfiltered.
    talker->broadcastLocalState({0.0f, 1.7f, -14.0f}, 0.0f, false, false, -1);
    ASSERT_TRUE(waitFor([&] { return avatarOf(*listener, *talker) != nullptr; }));

    std::mutex mutex;
    std::vector<float> heard;
    std::optional<std::chrono::steady_clock::time_point> firstHeard;
    listener->setVoiceMicEnabled(true);
    listener->voiceEngine().audioEngine().mainMixerNode()->installTap(
        0, 1024, std::nullopt,
        [&](const std::shared_ptr<platform::audio::AudioPCMBuffer>& buffer, std::int64_t) {
            const std::span<const float> left =
                std::as_const(*buffer).floatChannelData(0).first(buffer->frameLength());
            const std::lock_guard lock(mutex);
            const bool loud = std::any_of(left.begin(), left.end(),
                                          [](float sample) { return std::abs(sample) > 0.01f; });
            if (loud && !firstHeard) {
                firstHeard = std::chrono::steady_clock::now();
            }
            if (firstHeard) {
                heard.insert(heard.end(), left.begin(), left.end());
            }
        });
    const auto started = std::chrono::steady_clock::now();
    talker->setVoiceMicEnabled(true);
    const auto enough = static_cast<std::size_t>(platform::audio::AudioEngine::mixSampleRate);
    ASSERT_TRUE(waitFor([&] {
        const std::lock_guard lock(mutex);
        return heard.size() >= enough;
    }));
    listener->voiceEngine().audioEngine().mainMixerNode()->removeTap(0);
    talker->stopCoopLobby();
    listener->stopCoopLobby();

    const std::lock_guard lock(mutex);
    // Playback restarts whenever the network runs late, which moves the tone's phase, so the
    // tone is fitted afresh in every window of about 23 ms and the median window counts.
    std::vector<double> windowSNRs;
    constexpr std::size_t windowFrames = 1024;
    for (std::size_t start = 0; start + windowFrames <= heard.size(); start += windowFrames) {
        const std::vector<float> window(heard.begin() + static_cast<std::ptrdiff_t>(start),
                                        heard.begin() +
                                            static_cast<std::ptrdiff_t>(start + windowFrames));
        windowSNRs.push_back(toneSNR(window, 420.0, platform::audio::AudioEngine::mixSampleRate));
    }
    std::nth_element(windowSNRs.begin(), windowSNRs.begin() + windowSNRs.size() / 2,
                     windowSNRs.end());
    const double snr = windowSNRs[windowSNRs.size() / 2];
    const double latencyMs =
        std::chrono::duration<double, std::milli>(*firstHeard - started).count();
    RecordProperty("voice_tone_snr_db", std::to_string(snr));
    RecordProperty("voice_capture_to_mix_ms", std::to_string(latencyMs));
    const double reference = codecSNR(microphone);
    std::printf("voice: tone SNR %.1f dB (codec alone %.1f dB), capture to mix %.1f ms\n", snr,
                reference, latencyMs);
    // What the codec leaves, less what resampling and the per-packet filter start may take.
    EXPECT_GE(snr, reference - 3.0);
    std::filesystem::remove_all(folder);
}

} // namespace
