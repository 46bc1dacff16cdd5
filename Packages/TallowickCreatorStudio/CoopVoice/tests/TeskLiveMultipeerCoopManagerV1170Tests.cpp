/*
 * Runs whole co-op sessions between managers on loopback inside a private network namespace.
 * Everything is driven by one MainActor, which the tests pump through waitFor until a condition
 * holds or 30 s pass. Managers find each other by room code, connect, and exchange local states
 * that become remote avatars. Voice travels from one manager's microphone into another's mixer.
 * The tests also cut the link, flood the discovery group with beacons and churn raw NearbyPeer
 * speakers through a listener. Several tests record latency, CPU share or memory growth as test
 * properties alongside their checks.
 */
#include "TallowickCreatorStudio/CoopVoice/TeskLiveMultipeerCoopManagerV1170.h"

#include "TallowickCreatorStudio/CoopVoice/TeskIMAADPCMVoiceCodecV1170.h"

#include "BeaconFlood.h"
#include "PrivateNetworkNamespace.h"
#include "SanitizedBuild.h"
#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"

#include "platform/peers/NearbyWire.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numbers>
#include <random>
#include <thread>
#include <unistd.h>

namespace {

using platform::peers::testing::builtWithAddressSanitizer;
using namespace std::chrono_literals;
using Manager = TeskLiveMultipeerCoopManagerV1170;

// The bound on every waitFor: a condition still unmet after this long makes the wait return false.
constexpr auto generous = 30s;

class CoopSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Multicast discovery runs only inside the private namespace; without one, each test is
        // skipped rather than failed.
        if (const auto reason = platform::peers::testing::enterPrivateNetworkNamespace()) {
            GTEST_SKIP() << "no private network namespace for multicast: " << *reason;
        }
    }

    // Short timings keep discovery and reconnection within the waits. Beacons go out ten times a
    // second, a rate the room test relies on. Multicast group and port stay at their defaults,
    // which the local BeaconFlood also sends to.
    static platform::peers::NearbyConfiguration testNetwork()
    {
        platform::peers::NearbyConfiguration network;
        network.interfaceAddress = "127.0.0.1";
        network.timings.beaconInterval = 100ms;
        network.timings.retryInterval = 50ms;
        network.timings.keepAliveInterval = 100ms;
        network.timings.tickInterval = 10ms;
        return network;
    }

    std::unique_ptr<Manager>
    makeManager(const std::string& name,
                const platform::Clock& clock = platform::SteadyClock::shared(),
                const platform::peers::NearbyConfiguration& network = testNetwork())
    {
        // Every manager shares the fixture's actor, so pumping it in waitFor runs all of them
        // together. The last dependency is left empty.
        return std::make_unique<Manager>(
            Manager::Dependencies{m_actor, clock, network, name, std::nullopt});
    }

    bool waitFor(const std::function<bool()>& condition)
    {
        // Runs the actor, and with it every manager's timers and sockets, until condition returns
        // true. Returns false if generous runs out first.
        return m_actor.runUntil(condition, generous);
    }

    static bool connectedTo(const Manager& manager, std::size_t count)
    {
        return manager.connectedPeerNames->size() == count;
    }

    // Two managers of one room, connected to each other.
    std::pair<std::unique_ptr<Manager>, std::unique_ptr<Manager>>
    connectedPair(const platform::Clock& clock = platform::SteadyClock::shared(),
                  const platform::peers::NearbyConfiguration& network = testNetwork())
    {
        auto first = makeManager("Ada", clock, network);
        auto second = makeManager("Bea", clock, network);
        // Both join room "duo". The check is an EXPECT, so a pair that never connects still gets
        // returned and the test goes on.
        first->startCoopLobby("duo");
        second->startCoopLobby("duo");
        EXPECT_TRUE(waitFor([&] { return connectedTo(*first, 1) && connectedTo(*second, 1); }));
        return {std::move(first), std::move(second)};
    }

    platform::MainActor m_actor;
};

// Finds the avatar that manager shows for sender by matching the sender's peer id in text form.
// Returns nullptr until a state from sender has arrived.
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
        // The lower-case code is stored upper-cased, as the check below shows.
        managers.back()->startCoopLobby("abc-12");
    }
    EXPECT_EQ(managers[0]->roomCode.get(), "ABC-12");
    const auto allConnected = [&] {
        return std::all_of(managers.begin(), managers.end(),
                           [](const auto& manager) { return connectedTo(*manager, 3); });
    };
    // A full mesh of four means each manager sees three connected peers.
    ASSERT_TRUE(waitFor(allConnected));
    EXPECT_TRUE(managers[0]->statusText->starts_with("CONNECTED: "));

    for (std::size_t index = 0; index < managers.size(); ++index) {
        // Positions run along x by index. Only Bea, at index 1, passes true as the third argument,
        // and the check reads it back as carryingConEdCore.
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
        // The wait ends once refusals over capacity, summed across the fifth and the four, reach
        // at least four.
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
    // Red and Rosa join codes that differ only in case; Blue joins another room.
    red->startCoopLobby("RED");
    blue->startCoopLobby("BLUE");
    alsoRed->startCoopLobby("red");
    ASSERT_TRUE(waitFor([&] { return connectedTo(*red, 1) && connectedTo(*alsoRed, 1); }));
    // Beacons come ten times a second from each peer: let the blue one hear plenty of red ones.
    ASSERT_TRUE(waitFor([&] { return blue->nearbyPeer()->statistics().datagramsReceived >= 40; }));
    EXPECT_TRUE(blue->connectedPeerNames->empty());
    EXPECT_EQ(red->connectedPeerNames.get(), std::vector<std::string>{"Rosa"});
    // No beacon was dropped as a stranger's: Blue takes red beacons in, and only the room mismatch
    // keeps it from inviting or accepting.
    EXPECT_EQ(blue->nearbyPeer()->statistics().droppedFromStrangers, 0u);
}

TEST_F(CoopSessionTest, APeerLeavingRemovesItsAvatarButKeepsTheBots)
{
    auto pair = connectedPair();
    auto& first = pair.first;
    auto& second = pair.second;
    // Bea sends a state so that Ada holds her avatar before the bots are added.
    second->broadcastLocalState({1.0f, 0.0f, 0.0f}, 0.0f, false, false, -1);
    ASSERT_TRUE(waitFor([&] { return avatarOf(*first, *second) != nullptr; }));
    // The preview adds two bot avatars after Bea's, so the first bot sits at index 1.
    first->toggleSoloConvoyBotPreview();
    ASSERT_EQ(first->remoteAvatars->size(), 3u);
    EXPECT_EQ(first->remoteAvatars->at(1).id, "convoy_sim_gunner");

    // After Bea leaves, Ada's status returns to broadcasting and her avatar goes, while the bots
    // stay and shift down to index 0.
    second->stopCoopLobby();
    ASSERT_TRUE(waitFor([&] { return connectedTo(*first, 0); }));
    EXPECT_EQ(first->statusText.get(), "Broadcasting Room DUO \u00B7 Waiting for Squadmates\u2026");
    ASSERT_EQ(first->remoteAvatars->size(), 2u);
    EXPECT_EQ(first->remoteAvatars->at(0).id, "convoy_sim_gunner");
}

// Also measures the time from a state's send to the receiving avatar's update, reported as a
// test property; nothing here depends on how fast it is. The manager's clock is the test's, so
// its states leave faster than a link hands on a player's data: the link's rate is raised.
TEST_F(CoopSessionTest, StatesLeaveAtMostEveryFiftyMilliseconds)
{
    // The managers time their sends on this manual clock, which the test advances by hand, not on
    // wall time.
    platform::ManualClock clock;
    platform::peers::NearbyConfiguration network = testNetwork();
    network.timings.linkDataPerSecond = 1e6;
    auto pair = connectedPair(clock, network);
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
    // The first state leaves at t = 0 and the second, at 30 ms, is held back. At 50 ms the third
    // replaces it, so position 2 is never seen.
    ASSERT_TRUE(sendAndWait({1.0f, 0.0f, 0.0f}));
    clock.advance(30ms);
    sender->broadcastLocalState({2.0f, 0.0f, 0.0f}, 0.0f, false, false, -1);
    clock.advance(20ms);
    ASSERT_TRUE(sendAndWait({3.0f, 0.0f, 0.0f}));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), glm::vec3(2.0f, 0.0f, 0.0f)), 0);

    std::vector<double> latencies;
    // Each send comes 50 ms after the last on the manual clock, so none is held back. Wall time
    // from send to callback is then the latency, and nth_element places the median of the 1000 at
    // index 500.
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
    // Sums for the least-squares fit of a·sin + b·cos at the given frequency. The 2×2 normal
    // equations are solved by Cramer's rule just below.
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
    // Fitted power over residual power, in dB: a residual of one hundredth of the fitted power
    // gives 20 dB.
    return 10.0 * std::log10(signal / noise);
}

// The codec's own ratio on the microphone's tone, cut into the capture buffers the live path
// sends: every packet starts its step size afresh, which costs the short live packets more than
// the audit's one long packet.
double codecSNR(const std::vector<float>& microphone)
{
    std::vector<float> sent;
    std::vector<float> decoded;
    // Only whole 1024-frame buffers are encoded; trailing frames past the last full buffer are
    // left out.
    for (std::size_t start = 0; start + 1024 <= microphone.size(); start += 1024) {
        const auto packet = TeskLive3DProximityVoiceEngineV1170::encodeCaptureBuffer(
            std::span(microphone).subspan(start, 1024),
            platform::audio::AudioEngine::mixSampleRate);
        // Both results are used unchecked, so every buffer must pass the gate and decode.
        const auto voice = TeskIMAADPCMVoiceCodecV1170::decodeToFloat32(packet->packet);
        // Every third frame stands in for the decimated packet: frames 0, 3, … 1023 make 342,
        // matching the 342 decoded samples.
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
    const TemporaryFolder scratch;
    const std::filesystem::path& folder = scratch.path();
    const std::filesystem::path input = folder / "microphone.raw";
    std::vector<float> microphone;
    const double rate = platform::audio::AudioEngine::mixSampleRate;
    // Three seconds of a 420 Hz tone at 0.5 amplitude, stored raw as native floats for the disk
    // driver to read.
    for (int index = 0; index < static_cast<int>(rate * 3); ++index) {
        microphone.push_back(
            static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 420.0 * index / rate)));
    }
    std::ofstream(input, std::ios::binary)
        .write(reinterpret_cast<const char*>(microphone.data()),
               static_cast<std::streamsize>(microphone.size() * sizeof(float)));
    // These variables are set before the pair is made, so their audio engines use SDL's disk
    // driver. It reads the microphone from the file and writes the speakers to a second file.
    const ScopedEnvironment driver("SDL_AUDIODRIVER", "disk");
    const ScopedEnvironment microphoneFile("SDL_DISKAUDIOFILEIN", input.c_str());
    const ScopedEnvironment speakersFile("SDL_DISKAUDIOFILE", (folder / "speakers.raw").c_str());

    auto pair = connectedPair();
    auto& talker = pair.first;
    auto& listener = pair.second;
    // The talker stands where the listener is, so the voice arrives centred and unfiltered.
    talker->broadcastLocalState({0.0f, 1.7f, -14.0f}, 0.0f, false, false, -1);
    ASSERT_TRUE(waitFor([&] { return avatarOf(*listener, *talker) != nullptr; }));

    std::mutex mutex;
    std::vector<float> heard;
    std::optional<std::chrono::steady_clock::time_point> firstHeard;
    // Enabling the listener's mic also starts its voice engine, which plays what arrives.
    listener->setVoiceMicEnabled(true);
    // The tap reads bus 0 in frames of 1024. It keeps the left channel from the first buffer with
    // a sample above 0.01 onward, so silence before the voice is left out, and firstHeard marks
    // arrival.
    listener->voiceEngine().audioEngine().mainMixerNode()->installTap(
        0, 1024, std::nullopt,
        [&](const std::shared_ptr<platform::audio::AudioPCMBuffer>& buffer, std::int64_t) {
            const std::span<const float> left =
                std::as_const(*buffer).floatChannelData(0).first(buffer->frameLength());
            // The callback and the wait below both touch heard and firstHeard, so each takes the
            // mutex.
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
    // started marks the moment capture is turned on; capture-to-mix latency is measured from it.
    talker->setVoiceMicEnabled(true);
    // One second of mix-rate frames is enough to fit windows in.
    const auto enough = static_cast<std::size_t>(platform::audio::AudioEngine::mixSampleRate);
    ASSERT_TRUE(waitFor([&] {
        const std::lock_guard lock(mutex);
        return heard.size() >= enough;
    }));
    // The tap goes and both lobbies stop before the recording is read.
    listener->voiceEngine().audioEngine().mainMixerNode()->removeTap(0);
    talker->stopCoopLobby();
    listener->stopCoopLobby();

    const std::lock_guard lock(mutex);
    // Playback restarts whenever the network runs late, which moves the tone's phase, so the
    // tone is fitted afresh in every window of about 23 ms and the median window counts.
    std::vector<double> windowSNRs;
    constexpr std::size_t windowFrames = 1024;
    // Windows are whole 1024-frame slices; a shorter tail is not scored.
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
    // The reference is the codec's own ratio over the same microphone signal, cut into live-sized
    // packets.
    const double reference = codecSNR(microphone);
    std::printf("voice: tone SNR %.1f dB (codec alone %.1f dB), capture to mix %.1f ms\n", snr,
                reference, latencyMs);
    // What the codec leaves, less what resampling and the per-packet filter start may take.
    EXPECT_GE(snr, reference - 3.0);
    std::filesystem::remove_all(folder);
}

// Both ends keep beaconing through the cut, so only inviting again brings the link back.
TEST_F(CoopSessionTest, ALinkCutForFiveSecondsHealsByItself)
{
    platform::peers::NearbyConfiguration network = testNetwork();
    // The link is lost after 3 s but the peer is kept for 10 s. A 5 s cut therefore drops the
    // connection yet keeps the peer in the room.
    network.timings.linkLostAfter = 3s;
    network.timings.peerLostAfter = 10s;
    auto ada = makeManager("Ada", platform::SteadyClock::shared(), network);
    auto bea = makeManager("Bea", platform::SteadyClock::shared(), network);
    ada->startCoopLobby("duo");
    bea->startCoopLobby("duo");
    ASSERT_TRUE(waitFor([&] { return connectedTo(*ada, 1) && connectedTo(*bea, 1); }));

    // Both loopback helpers return nullopt on success, otherwise a reason.
    ASSERT_EQ(platform::peers::testing::takeLoopbackDown(), std::nullopt);
    const auto cutUntil = std::chrono::steady_clock::now() + 5s;
    bool split = false;
    // The actor keeps running through the cut, and split records whether both managers saw zero
    // connections at some point. The 10 s cap lies past the 5 s cut.
    m_actor.runUntil(
        [&] {
            split = split || (connectedTo(*ada, 0) && connectedTo(*bea, 0));
            return std::chrono::steady_clock::now() >= cutUntil;
        },
        10s);
    ASSERT_EQ(platform::peers::testing::bringLoopbackBackUp(), std::nullopt);
    EXPECT_TRUE(split);
    // Ada still counts Bea in the room, since peerLostAfter has not run out.
    EXPECT_EQ(ada->roomPeerCount(), 1u);

    const auto restored = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor([&] { return connectedTo(*ada, 1) && connectedTo(*bea, 1); }));
    const double healSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - restored).count();
    RecordProperty("link_heal_seconds", std::to_string(healSeconds));
    // Within the first two back-off steps.
    EXPECT_LT(healSeconds, 4.0);
}

// The second field of /proc/self/statm is the resident size in pages. With 4096-byte pages, 500
// pages give 500 × 4 = 2000 kB.
long residentKilobytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// RUSAGE_THREAD counts only the calling thread, here the test thread that runs the actor. User and
// system time are summed.
double mainThreadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Beacons of fresh random identities in the room, each id drawn from its key as an honest
// peer's is, from an address of its own until stopped.
class BeaconFlood {
public:
    // The sending thread starts in the constructor. m_sent is declared before m_thread, so the
    // counter exists before the thread touches it. The destructor joins, so leaving a flood's
    // scope blocks until its length has run out.
    BeaconFlood(std::string room, std::chrono::steady_clock::duration length)
        : m_thread([this, room = std::move(room), length] { run(room, length); })
    {
    }
    ~BeaconFlood() { m_thread.join(); }

    std::uint64_t sent() const { return m_sent.load(); }

private:
    void run(const std::string& room, std::chrono::steady_clock::duration length)
    {
        const int sender = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
        bind(sender, reinterpret_cast<const sockaddr*>(&from), sizeof(from));
        // Group and port come from a default configuration, the same ones the test managers use.
        const platform::peers::NearbyConfiguration defaults;
        sockaddr_in group{};
        group.sin_family = AF_INET;
        group.sin_port = htons(defaults.discoveryPort);
        inet_pton(AF_INET, defaults.multicastGroup.c_str(), &group.sin_addr);
        // The seed is fixed, so every flood sends the same key sequence: the main flood's first
        // ids repeat the warm-up's.
        std::mt19937_64 random(42);
        const auto end = std::chrono::steady_clock::now() + length;
        // About 20,000 a second, in bursts of 200.
        auto nextBurst = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < end) {
            for (int index = 0; index < 200; ++index) {
                platform::peers::Beacon beacon;
                for (std::uint8_t& byte : beacon.identityKey) {
                    byte = static_cast<std::uint8_t>(random());
                }
                // The id is derived from the key, so each fake beacon is consistent in the way a
                // real peer's is.
                beacon.peerId = platform::peers::peerIdOfKey(beacon.identityKey);
                beacon.serviceType = std::string(Manager::serviceType);
                beacon.displayName = "flood";
                beacon.discoveryInfo = {{std::string(Manager::discoveryRoomKey), room}};
                const std::vector<std::uint8_t> bytes = platform::peers::writeBeacon(beacon);
                sendto(sender, bytes.data(), bytes.size(), 0,
                       reinterpret_cast<const sockaddr*>(&group), sizeof(group));
                ++m_sent;
            }
            // nextBurst moves by a fixed 10 ms. A burst that ran late is followed at once by the
            // next, keeping the average near 20,000 a second.
            nextBurst += 10ms;
            std::this_thread::sleep_until(nextBurst);
        }
        close(sender);
    }

    std::atomic<std::uint64_t> m_sent{0};
    std::jthread m_thread;
};

TEST_F(CoopSessionTest, ARandomIdBeaconFloodLeavesTheSessionAndItsMemoryAsTheyWere)
{
    // Fake ids lapse a second after their last beacon, so the test need not wait long for it.
    platform::peers::NearbyConfiguration network = testNetwork();
    network.timings.peerLostAfter = 1s;
    auto ada = makeManager("Ada", platform::SteadyClock::shared(), network);
    auto bea = makeManager("Bea", platform::SteadyClock::shared(), network);
    ada->startCoopLobby("duo");
    bea->startCoopLobby("duo");
    ASSERT_TRUE(waitFor([&] { return connectedTo(*ada, 1) && connectedTo(*bea, 1); }));
    // A short flood first, so that the tables and the allocator have grown to their working size.
    {
        // The scope ends only once the one-second warm-up has finished sending.
        BeaconFlood warmUp("DUO", 1s);
    }
    // Wait until every warm-up id has lapsed and each manager counts just the other.
    ASSERT_TRUE(waitFor([&] { return ada->roomPeerCount() == 1 && bea->roomPeerCount() == 1; }));
    const long before = residentKilobytes();
    const double cpuBefore = mainThreadCpuSeconds();
    const auto started = std::chrono::steady_clock::now();
    std::unique_ptr<Manager> newcomer;
    std::uint64_t sent = 0;
    {
        // About 200,000 beacons over ten seconds. The newcomer joins two seconds in, and the actor
        // then runs until ten seconds have passed since started.
        BeaconFlood flood("DUO", 10s);
        // A newcomer starting mid-flood still joins both.
        m_actor.runFor(2s);
        newcomer = makeManager("Cy", platform::SteadyClock::shared(), network);
        newcomer->startCoopLobby("duo");
        EXPECT_TRUE(waitFor([&] { return connectedTo(*newcomer, 2); }));
        m_actor.runUntil([&] { return std::chrono::steady_clock::now() - started >= 10s; }, 12s);
        EXPECT_TRUE(connectedTo(*ada, 2) && connectedTo(*bea, 2));
        // The browsed table and the room stay within maximumBrowsedPeers throughout the flood.
        EXPECT_LE(ada->nearbyPeer()->browsedPeerCount(),
                  platform::peers::NearbyPeer::maximumBrowsedPeers);
        EXPECT_LE(ada->roomPeerCount(), platform::peers::NearbyPeer::maximumBrowsedPeers);
        // The count is read before the scope's end joins the thread.
        sent = flood.sent();
    }
    const double floodSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // CPU share is the test thread's time as a fraction of the wall time of the flood and the
    // waits around it.
    const double cpuShare = (mainThreadCpuSeconds() - cpuBefore) / floodSeconds;

    // Once the flood stops its ids lapse with their beacons, and the memory they took is back.
    ASSERT_TRUE(waitFor(
        [&] { return ada->roomPeerCount() == 2 && ada->nearbyPeer()->browsedPeerCount() == 2; }));
    const long after = residentKilobytes();
    RecordProperty("flood_beacons_sent", std::to_string(sent));
    RecordProperty("flood_main_thread_cpu_share", std::to_string(cpuShare));
    RecordProperty("flood_resident_growth_kb", std::to_string(after - before));
    std::printf("beacon flood: %llu beacons in %.1f s, main thread %.0f %% of a core, "
                "resident %ld kB -> %ld kB\n",
                static_cast<unsigned long long>(sent), floodSeconds, cpuShare * 100.0, before,
                after);
    EXPECT_TRUE(connectedTo(*ada, 2) && connectedTo(*bea, 2));
    // Two megabytes: far below what 200,000 remembered ids would take, above allocator noise.
    // AddressSanitizer holds freed memory in its quarantine, so the resident size says nothing
    // there; its leak check still runs at exit.
    if (!builtWithAddressSanitizer) {
        EXPECT_LT(after - before, 2048);
    }
}

TEST_F(CoopSessionTest, AFloodOfTheRoomsOwnBeaconsFromFourAddressesKeepsNoNewcomerOut)
{
    // Valid beacons of 64 made-up peers of the room fill each flooding address's share of the
    // browsed table, and none of them answers; a newcomer at another address still joins.
    platform::peers::NearbyConfiguration network = testNetwork();
    auto ada = makeManager("Ada", platform::SteadyClock::shared(), network);
    ada->startCoopLobby("duo");
    platform::peers::testing::BeaconFloodPlan plan;
    plan.addresses = 4;
    plan.serviceType = std::string(Manager::serviceType);
    plan.discoveryInfo = {{std::string(Manager::discoveryRoomKey), "DUO"}};
    const auto flood = platform::peers::testing::BeaconFlood::start(plan);
    ASSERT_TRUE(flood);
    // The wait ends when each of the four flooding addresses holds its full per-address share of
    // Ada's browsed table.
    ASSERT_TRUE(waitFor([&] {
        return ada->nearbyPeer()->browsedPeerCount() ==
               plan.addresses * platform::peers::NearbyPeer::maximumBrowsedPeersPerAddress;
    }));
    network.interfaceAddress = "127.0.0.100";
    auto bea = makeManager("Bea", platform::SteadyClock::shared(), network);
    const auto started = std::chrono::steady_clock::now();
    bea->startCoopLobby("duo");
    ASSERT_TRUE(waitFor([&] { return connectedTo(*ada, 1) && connectedTo(*bea, 1); }));
    RecordProperty("joined_after_ms",
                   std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - started)
                                      .count()));
    // The flood is still running, so the join happened under it.
    EXPECT_TRUE(flood->isSending());
}

// Throw-away peers that each join, say a word and leave, three at a time.
TEST_F(CoopSessionTest, FourHundredSpeakersComingAndGoingLeaveNoPlayers)
{
    auto listener = makeManager("Listener");
    listener->startCoopLobby("duo");
    listener->setVoiceMicEnabled(true);
    ASSERT_TRUE(listener->voiceEngine().isRunning());
    // 320 samples at 16 kHz is a 20 ms word.
    const std::vector<float> word(320, 0.4f);
    const std::vector<std::uint8_t> packet =
        TeskIMAADPCMVoiceCodecV1170::encodeFloat32Packet(word, 16000);
    std::size_t mostPlayers = 0;
    // 134 waves of three would be 402, but the index check stops at 400, so the last wave holds
    // one speaker.
    for (int wave = 0; wave < 134; ++wave) {
        std::vector<std::unique_ptr<platform::peers::NearbyPeer>> speakers;
        for (int index = 0; index < 3 && wave * 3 + index < 400; ++index) {
            // Raw peers that accept any invitation and advertise room DUO, so the listener
            // connects to them like room members.
            auto speaker =
                std::make_unique<platform::peers::NearbyPeer>(m_actor, "speaker", testNetwork());
            speaker->setInvitationHandler(
                [](const platform::peers::PeerInfo&,
                   std::function<void(platform::peers::InvitationReply)> reply) {
                    reply(platform::peers::InvitationReply::accept);
                });
            speaker->startAdvertising(std::string(Manager::serviceType),
                                      {{std::string(Manager::discoveryRoomKey), "DUO"}});
            speakers.push_back(std::move(speaker));
        }
        ASSERT_TRUE(waitFor([&] {
            return std::all_of(
                       speakers.begin(), speakers.end(),
                       [](const auto& speaker) { return speaker->connectedPeers().size() == 1; }) &&
                   connectedTo(*listener, speakers.size());
        })) << "wave "
            << wave;
        for (const auto& speaker : speakers) {
            speaker->sendUnreliableToAll(packet);
        }
        // Each speaker's packet must produce its own voice before the wave leaves.
        ASSERT_TRUE(waitFor([&] {
            return listener->voiceEngine().speakerCount() == speakers.size();
        })) << "wave "
            << wave;
        mostPlayers =
            std::max(mostPlayers, listener->voiceEngine().audioEngine().attachedNodes().size());
        // Clearing destroys the wave's peers, and the listener must then drop all three
        // connections.
        speakers.clear();
        ASSERT_TRUE(waitFor([&] { return connectedTo(*listener, 0); })) << "wave " << wave;
    }
    // At most three players attached at once means each wave's players went with their speakers.
    EXPECT_LE(mostPlayers, 3u);
    EXPECT_EQ(listener->voiceEngine().speakerCount(), 0u);
    EXPECT_TRUE(listener->voiceEngine().audioEngine().attachedNodes().empty());
    EXPECT_LE(listener->roomPeerCount(), platform::peers::NearbyPeer::maximumBrowsedPeers);
}

} // namespace
