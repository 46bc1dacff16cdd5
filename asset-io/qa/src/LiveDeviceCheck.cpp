/*
 * Runs a one-time on-device realism check of the running game when the command line asks for it.
 * It steps the world and renders a fixed burst of offscreen frames, timing each one. It then lays
 * the player's HUD over the last frame and passes that image, with a device record, to the
 * live-device scorecard, printing the scorecard's summary line. The target reaches the host's
 * renderer only through weak pointers. runOnDeviceRealismQAGate renders the whole burst in one
 * call, while startOnDeviceRealismQAGate renders one frame per main-actor turn and audits on a
 * worker thread. begin lets only one of the two paths run, and only once.
 */
#include "asset-io/qa/LiveDeviceCheck.h"

#include "asset-io/qa/VollarySubmissionMediaForge.h"

#include "engine/session/VollaryHUDViewState.h"
#include "engine/session/VollaryUniversalSessionHost.h"

#include "platform/core/MainActor.h"
#include "platform/core/ProcessInfo.h"
#include "platform/core/RegularFileReader.h"
#include "platform/gpu/Device.h"
#include "platform/text/TextForms.h"
#include "platform/vision/TextRecognition.h"

#include <sys/utsname.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fmt/format.h>
#include <sstream>
#include <utility>

namespace {

// The rate reported when no usable timing exists, and the ceiling on any measured rate: a 2 ms
// median gives 500, reported as 240.
constexpr double fpsCap = 240;
// GPU timings shorter than this count as unmeasured; the on-screen fallback below must reach
// shortestOnScreenMs instead.
constexpr double shortestMeasuredMs = 0.5;
constexpr double shortestOnScreenMs = 1;
constexpr const char* fallbackGameTitle = "Tallowick Game";
constexpr const char* bundleIdentifier = "com.tallowick.vollary";
constexpr double bytesPerMegabyte = 1024.0 * 1024.0;

// A real os-release is a few hundred bytes; a file put in its place is read no further.
constexpr std::uint64_t largestOSRelease = 64 * 1024;
// The name lands in the report and the summary line; a longer one is cut.
constexpr std::size_t longestOSName = 200;

// When the reader returns nothing, the text is empty and operatingSystemVersion keeps its default
// name.
std::string readOSRelease()
{
    return platform::readRegularFileText("/etc/os-release", largestOSRelease).value_or("");
}

// The value without control characters (a carriage return of a file written on another
// system, a line break smuggled into the summary line), cut at a character boundary.
std::string printableName(std::string_view value)
{
    std::string name;
    for (const char character : value) {
        const auto byte = static_cast<unsigned char>(character);
        // Keeps every byte from 0x20 up except DEL, so the bytes of multi-byte UTF-8 characters
        // (all 0x80 or above) survive.
        if (byte >= 0x20 && byte != 0x7F) {
            name.push_back(character);
        }
    }
    // Keeps only the prefix that wholeCharactersWithin returns for longestOSName, so a multi-byte
    // character is never split.
    name.resize(platform::text::wholeCharactersWithin(name, longestOSName).size());
    return name;
}

std::string kernelRelease()
{
    utsname names{};
    // A failed uname gives an empty release, and operatingSystemVersion then leaves the kernel
    // out.
    return uname(&names) == 0 ? names.release : "";
}

std::string nowInISO8601()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    // The format always produces 20 characters, which fit the 32-byte buffer; strftime's returned
    // length excludes the terminator.
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text, length);
}

// A side of a size setting: decimal digits only (no sign, blank or fraction), in range.
std::optional<std::int64_t> sizeSide(std::string_view text)
{
    // The digit check rejects signs, blanks and fractions up front; from_chars below still catches
    // a digit string too long for int64.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char character) {
            return character >= '0' && character <= '9';
        })) {
        return std::nullopt;
    }
    std::int64_t side = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), side);
    // Sides run from 1 to largestSide, so "0x480" is rejected.
    if (error != std::errc{} || end != text.data() + text.size() || side < 1 ||
        side > LiveDeviceCheckSize::largestSide) {
        return std::nullopt;
    }
    return side;
}

} // namespace

std::optional<LiveDeviceCheckSize> LiveDeviceCheckSize::parse(std::string_view text)
{
    // Splits at the first lowercase 'x': "1280x720" gives 1280 by 720, while "1280x720x2" fails
    // because "720x2" is not all digits.
    const std::size_t separator = text.find('x');
    if (separator == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> width = sizeSide(text.substr(0, separator));
    const std::optional<std::int64_t> height = sizeSide(text.substr(separator + 1));
    if (!width || !height) {
        return std::nullopt;
    }
    return LiveDeviceCheckSize{.width = *width, .height = *height};
}

LiveDeviceCheckSize LiveDeviceCheckSize::fromEnvironment()
{
    // An unset variable silently gives the default size; only a malformed value prints a warning
    // before falling back to it.
    const std::optional<std::string> setting =
        platform::ProcessInfo::shared().environmentValue(environmentVariable);
    if (!setting) {
        return {};
    }
    if (const std::optional<LiveDeviceCheckSize> size = parse(*setting)) {
        return *size;
    }
    const LiveDeviceCheckSize fallback;
    const std::string line = fmt::format(
        "{} is not WIDTHxHEIGHT with sides from 1 to {}; the live-device check renders at {}x{}\n",
        environmentVariable, largestSide, fallback.width, fallback.height);
    std::fputs(line.c_str(), stderr);
    return fallback;
}

std::optional<LiveDeviceCheckTarget>
LiveDeviceCheckTarget::ofHost(const VollaryUniversalSessionHost& host)
{
    // Without a renderer there is no target, so begin refuses to run and the check does nothing.
    const std::shared_ptr<VollaryMetal4Renderer> renderer = host.renderer();
    if (renderer == nullptr) {
        return std::nullopt;
    }
    // The check belongs to the host's lifetime; the renderer outlives neither.
    const std::weak_ptr<VollaryMetal4Renderer> weakRenderer = renderer;
    LiveDeviceCheckTarget target;
    target.world = host.world();
    // Once the renderer is gone, each call returns a default-constructed frame instead of touching
    // freed state.
    target.renderOffscreen = [weakRenderer](std::int64_t width, std::int64_t height) {
        const auto renderer = weakRenderer.lock();
        return renderer ? renderer->renderOffscreenRetinaFrame(width, height)
                        : VollaryMetal4Renderer::OffscreenFrame{};
    };
    target.lastRenderFrameMs = [weakRenderer] {
        const auto renderer = weakRenderer.lock();
        return renderer ? renderer->lastRenderFrameMs() : 0.0;
    };
    // The GPU name is read once, while the renderer is known to be alive.
    target.gpuName = renderer->device() ? renderer->device()->name() : "";
    return target;
}

LiveDeviceCheck::LiveDeviceCheck(std::optional<LiveDeviceCheckTarget> target,
                                 LiveDeviceCheckSize size)
    : m_target(std::move(target))
    , m_size(size)
{
}

bool LiveDeviceCheck::isRequested(const std::vector<std::string>& arguments)
{
    return std::find(arguments.begin(), arguments.end(), requestArgument) != arguments.end();
}

std::shared_ptr<LiveDeviceCheck>
LiveDeviceCheck::scheduleIfRequested(const VollaryUniversalSessionHost& host,
                                     const std::vector<std::string>& arguments,
                                     LiveDeviceCheckSize size)
{
    if (!isRequested(arguments)) {
        return nullptr;
    }
    // Must be held by a shared_ptr because the scheduled path takes weak_from_this. The posted
    // callback holds only a weak reference, so dropping the returned pointer before startDelay
    // cancels the check.
    auto check = std::make_shared<LiveDeviceCheck>(LiveDeviceCheckTarget::ofHost(host), size);
    // The delay lets the first on-screen frames run before the burst.
    const std::weak_ptr<LiveDeviceCheck> weakCheck = check;
    platform::MainActor::shared().postAfter(startDelay, [weakCheck] {
        if (const auto check = weakCheck.lock()) {
            check->startOnDeviceRealismQAGate();
        }
    });
    return check;
}

LiveDeviceCheck::~LiveDeviceCheck() = default;

// Shrinks the HUD scale when the frame is smaller than the smallest HUD layout at hudScale. A zero
// side makes fitting 0, which falls back to hudScale.
double LiveDeviceCheck::hudScaleFor(std::int64_t width, std::int64_t height)
{
    const double fitting = std::min(static_cast<double>(width) / smallestHUDWidth,
                                    static_cast<double>(height) / smallestHUDHeight);
    return fitting > 0 ? std::min(hudScale, fitting) : hudScale;
}

// Takes the median of the positive GPU times, using the upper middle for an even count: {4, 8, 16,
// 20} ms picks 16 ms, giving 62.5 fps.
double LiveDeviceCheck::liveCheckFps(std::vector<double> positiveMs, double lastRenderFrameMs)
{
    double milliseconds = 0;
    if (positiveMs.empty()) {
        // The negated test also sends a NaN timing to the cap.
        if (!(lastRenderFrameMs >= shortestOnScreenMs)) {
            return fpsCap;
        }
        milliseconds = lastRenderFrameMs;
    } else {
        std::sort(positiveMs.begin(), positiveMs.end());
        milliseconds = positiveMs[positiveMs.size() / 2];
    }
    return milliseconds >= shortestMeasuredMs ? std::min(1000 / milliseconds, fpsCap) : fpsCap;
}

std::string LiveDeviceCheck::operatingSystemVersion(std::string_view osRelease,
                                                    std::string_view kernelRelease)
{
    std::string name = "Linux";
    std::istringstream lines{std::string(osRelease)};
    // The last PRETTY_NAME line with a non-empty cleaned value wins. Surrounding quotes are
    // removed only when both ends match. The kernel release, if any, follows after one space.
    for (std::string line; std::getline(lines, line);) {
        constexpr std::string_view key = "PRETTY_NAME=";
        if (!line.starts_with(key)) {
            continue;
        }
        std::string value = line.substr(key.size());
        if (!value.empty() && value.back() == '\r') {
            value.pop_back();
        }
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        value = printableName(value);
        if (!value.empty()) {
            name = value;
        }
    }
    const std::string kernel = printableName(kernelRelease);
    return kernel.empty() ? name : name + " " + kernel;
}

TeskLiveDeviceTelemetryV1340
LiveDeviceCheck::makeDeviceRecord(const VollaryPlayableGameWorld& world, double measuredFPS,
                                  const std::string& gpuName)
{
    // The English display title is used when the world has one, otherwise the fixed fallback.
    const auto titles = world.gameDisplayTitle();
    const auto english = titles.find(VollaryLanguage::english);
    return {
        .gameTitle = english != titles.end() ? english->second : fallbackGameTitle,
        .bundleID = bundleIdentifier,
        .deviceModel = gpuName,
        .osVersion = operatingSystemVersion(readOSRelease(), kernelRelease()),
        .measuredFPS = measuredFPS,
        .thermalState = TeskLiveDeviceRealismQABridgeV1340::currentThermalStateString(),
        .physicalFootprintMB =
            static_cast<double>(platform::ProcessInfo::shared().physicalFootprintBytes()) /
            bytesPerMegabyte,
        .capturedAtISO = nowInISO8601(),
    };
}

// Marks the check as run before any frame is rendered, so a second start does nothing. Without a
// target it returns false on every call and leaves the flag unset.
bool LiveDeviceCheck::begin()
{
    if (m_didRunLiveDeviceQA || !m_target) {
        return false;
    }
    m_didRunLiveDeviceQA = true;
    return true;
}

void LiveDeviceCheck::renderBurstFrame(Burst& burst)
{
    // Each burst frame advances the simulation by a fixed step. Only positive GPU times are kept,
    // and only the latest image. renderedFrames counts every attempt, so the burst ends even if
    // every render fails.
    m_target->world->step(burstStepSeconds);
    VollaryMetal4Renderer::OffscreenFrame rendered =
        m_target->renderOffscreen(m_size.width, m_size.height);
    if (rendered.gpuMs > 0) {
        burst.positiveMs.push_back(rendered.gpuMs);
    }
    if (rendered.image) {
        burst.lastImage = std::move(rendered.image);
    }
    ++burst.renderedFrames;
}

std::optional<LiveDeviceCheck::AuditInput> LiveDeviceCheck::prepareAudit(Burst burst) const
{
    // A burst that produced no image gives no audit and prints nothing.
    if (!burst.lastImage) {
        return std::nullopt;
    }
    VollaryPlayableGameWorld& world = *m_target->world;
    // lastRenderFrameMs is tested first because a target built other than by ofHost may leave it
    // empty.
    const double fps =
        liveCheckFps(std::move(burst.positiveMs),
                     m_target->lastRenderFrameMs ? m_target->lastRenderFrameMs() : 0.0);
    // The frame is judged as a player sees it, always in English with every indicator off.
    const VollaryHUDViewState state(world, VollaryLanguage::english);
    // The text gate judges the text the HUD drew; a bare frame is judged whole.
    std::optional<VollarySubmissionMediaForge::HUDComposite> composited =
        VollarySubmissionMediaForge::compositeLiveHUDWithDrawnText(
            *burst.lastImage, state, hudScaleFor(burst.lastImage->width, burst.lastImage->height),
            VollarySubmissionMediaForge::CompositeAlpha::opaque);
    // If compositing fails, the bare frame is audited with no drawn-text layer, so the text rules
    // judge every text in it.
    if (!composited) {
        return AuditInput{
            .image = std::move(*burst.lastImage),
            .record = makeDeviceRecord(world, fps, m_target->gpuName),
            .drawnText = std::nullopt,
        };
    }
    return AuditInput{
        .image = std::move(composited->image),
        .record = makeDeviceRecord(world, fps, m_target->gpuName),
        .drawnText = std::move(composited->drawnText),
    };
}

TeskLiveDeviceRealismScorecardV1340 LiveDeviceCheck::auditAndReport(const AuditInput& input)
{
    // No anatomical events are given, and the scorecard's files go to its default folder.
    TeskLiveDeviceRealismScorecardV1340 card =
        TeskLiveDeviceRealismQABridgeV1340::evaluateAndPersistLiveFrame(
            input.image, input.record, {}, std::nullopt, minimumFPS,
            input.drawnText ? &*input.drawnText : nullptr);
    // Flushed at once because this may run on the worker thread while the main loop keeps going.
    const std::string line = summaryPrefix + card.summaryLine + "\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    return card;
}

std::optional<TeskLiveDeviceRealismScorecardV1340> LiveDeviceCheck::runOnDeviceRealismQAGate()
{
    if (!begin()) {
        return std::nullopt;
    }
    Burst burst;
    // Renders the whole burst synchronously, blocking the caller until it ends.
    while (burst.renderedFrames < burstFrames) {
        renderBurstFrame(burst);
    }
    const std::optional<AuditInput> input = prepareAudit(std::move(burst));
    if (!input) {
        return std::nullopt;
    }
    return auditAndReport(*input);
}

void LiveDeviceCheck::startOnDeviceRealismQAGate()
{
    if (begin()) {
        renderNextScheduledFrame();
    }
}

void LiveDeviceCheck::renderNextScheduledFrame()
{
    // The first frame is rendered directly by startOnDeviceRealismQAGate; each later one waits for
    // a posted turn.
    renderBurstFrame(m_scheduledBurst);
    if (m_scheduledBurst.renderedFrames < burstFrames) {
        // The window's own frames and events get their turn between two burst frames.
        platform::MainActor::shared().post([weakCheck = weak_from_this()] {
            if (const auto check = weakCheck.lock()) {
                check->renderNextScheduledFrame();
            }
        });
        return;
    }
    // exchange leaves the scheduled burst empty.
    std::optional<AuditInput> input = prepareAudit(std::exchange(m_scheduledBurst, {}));
    if (!input) {
        return;
    }
    // The worker owns the moved input, and auditAndReport reads no check state. When the check is
    // destroyed, the jthread requests stop and joins. The stop token reaches text recognition,
    // which then throws TextRecognitionStopped.
    m_auditWorker = std::jthread([input = std::move(*input)](std::stop_token stop) {
        const platform::vision::TextRecognitionStopScope stopScope(std::move(stop));
        try {
            auditAndReport(input);
        } catch (const platform::vision::TextRecognitionStopped&) {
            // Quitting abandoned the audit; a verdict on a half-read frame would be wrong.
        }
    });
}
