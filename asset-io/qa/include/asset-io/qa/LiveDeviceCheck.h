#pragma once

// The one-time live-device check of a running session, asked for with "--live-device-qa": it
// steps the live world through a burst of offscreen frames at a large size, takes the median
// GPU time as the frame rate, composites the English HUD over the last frame, hands it with a
// record of this machine to the realism scorecard (which writes its PNG and JSON reports) and
// prints the scorecard's summary line on standard output, the program's only console line.
// Scheduled in the application, the burst renders one frame per turn of the main actor and
// the audit (text recognition takes tens of seconds) runs on a worker, so the window keeps
// drawing and answers a quit request at once; quitting abandons an audit under way.

#include "asset-io/qa/TeskLiveDeviceRealismQABridgeV1340.h"

#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/world/VollaryPlayableGameWorld.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class VollaryUniversalSessionHost;

struct LiveDeviceCheckSize {
    // Sets the size for a quicker check, as "WIDTHxHEIGHT" (for example 480x320).
    static constexpr const char* environmentVariable = "VOLLARY_LIVE_DEVICE_QA_SIZE";
    // The largest side every Vulkan device renders; it also bounds one RGBA copy of the frame
    // to 64 MiB, of which the check holds a handful at once.
    static constexpr std::int64_t largestSide = 4096;

    std::int64_t width = 2266;
    std::int64_t height = 1488;

    // Decimal digits, "x", decimal digits, nothing else; each side 1 to largestSide.
    static std::optional<LiveDeviceCheckSize> parse(std::string_view text);
    // The size the environment variable sets; the default when it is unset, and when it is
    // malformed, which is said in one line on standard error.
    static LiveDeviceCheckSize fromEnvironment();

    bool operator==(const LiveDeviceCheckSize&) const = default;
};

// What the check uses of a session: its world, its offscreen render, the last on-screen
// frame time and the name of the GPU it renders on.
struct LiveDeviceCheckTarget {
    std::shared_ptr<VollaryPlayableGameWorld> world;
    std::function<VollaryMetal4Renderer::OffscreenFrame(std::int64_t width, std::int64_t height)>
        renderOffscreen;
    std::function<double()> lastRenderFrameMs;
    std::string gpuName;

    // None when the host has no renderer.
    static std::optional<LiveDeviceCheckTarget> ofHost(const VollaryUniversalSessionHost& host);
};

class LiveDeviceCheck : public std::enable_shared_from_this<LiveDeviceCheck> {
public:
    static constexpr std::string_view requestArgument = "--live-device-qa";
    static constexpr int burstFrames = 24;
    static constexpr float burstStepSeconds = 1.0F / 60;
    static constexpr double minimumFPS = 45.0;
    static constexpr double hudScale = 2.0;
    // The smallest area, in points, the HUD lays out whole; a smaller frame gets the HUD at a
    // scale that keeps this area inside it.
    static constexpr double smallestHUDWidth = 960;
    static constexpr double smallestHUDHeight = 480;
    static constexpr std::chrono::nanoseconds startDelay{1'100'000'000};
    static constexpr const char* summaryPrefix = "LIVE_DEVICE_QA_SUMMARY: ";

    // `target` is none for a host without a renderer, which never runs the check.
    LiveDeviceCheck(std::optional<LiveDeviceCheckTarget> target, LiveDeviceCheckSize size = {});

    // When the arguments hold exactly "--live-device-qa", a check of the host queued on the
    // main actor to run 1.1 s later (if the check still exists then); otherwise none. The
    // caller keeps the check.
    static std::shared_ptr<LiveDeviceCheck>
    scheduleIfRequested(const VollaryUniversalSessionHost& host,
                        const std::vector<std::string>& arguments, LiveDeviceCheckSize size = {});

    static bool isRequested(const std::vector<std::string>& arguments);

    ~LiveDeviceCheck();
    LiveDeviceCheck(const LiveDeviceCheck&) = delete;
    LiveDeviceCheck& operator=(const LiveDeviceCheck&) = delete;

    // Runs the check once, all of it on the calling thread: later calls, and a check without
    // a renderer, do nothing. Returns the scorecard when this call evaluated a frame.
    std::optional<TeskLiveDeviceRealismScorecardV1340> runOnDeviceRealismQAGate();
    // The same check on the main actor, one burst frame per turn, then the audit on a worker;
    // returns at once. Destroying the check stops an audit under way, which prints and writes
    // no report then.
    void startOnDeviceRealismQAGate();
    bool didRunLiveDeviceQA() const { return m_didRunLiveDeviceQA; }

    // The HUD's scale for a frame of this size: 2, or less when the HUD's smallest area would
    // not fit the frame at 2.
    static double hudScaleFor(std::int64_t width, std::int64_t height);

    // The upper median of the positive GPU times as a frame rate, capped at 240; without any,
    // the last on-screen frame time, where under 1 ms (or NaN) reads as 240.
    static double liveCheckFps(std::vector<double> positiveMs, double lastRenderFrameMs);

    // The record of this machine: the GPU that rendered, the operating system and kernel,
    // the resident memory of the process, the thermal word and the time in UTC.
    static TeskLiveDeviceTelemetryV1340 makeDeviceRecord(const VollaryPlayableGameWorld& world,
                                                         double measuredFPS,
                                                         const std::string& gpuName);

    // PRETTY_NAME of an os-release text followed by the kernel release; "Linux" stands in for
    // a missing name.
    static std::string operatingSystemVersion(std::string_view osRelease,
                                              std::string_view kernelRelease);

private:
    struct Burst {
        int renderedFrames = 0;
        std::vector<double> positiveMs;
        std::optional<platform::image::RGBA8Image> lastImage;
    };
    // What the audit needs, made on the main actor.
    struct AuditInput {
        platform::image::RGBA8Image image;
        TeskLiveDeviceTelemetryV1340 record;
        // What the HUD drew over the frame; without it the frame's text is judged whole.
        std::optional<DrawnTextLayer> drawnText;
    };

    bool begin();
    void renderBurstFrame(Burst& burst);
    void renderNextScheduledFrame();
    std::optional<AuditInput> prepareAudit(Burst burst) const;
    static TeskLiveDeviceRealismScorecardV1340 auditAndReport(const AuditInput& input);

    std::optional<LiveDeviceCheckTarget> m_target;
    LiveDeviceCheckSize m_size;
    bool m_didRunLiveDeviceQA = false;
    Burst m_scheduledBurst;
    // Last, so that it is joined before the rest goes.
    std::jthread m_auditWorker;
};
