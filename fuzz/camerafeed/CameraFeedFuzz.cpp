// Camera frames of any size, row stride and pixel format, as the capture hands them over,
// through the conversion to RGBA and on through the facecam feed: mirrored or not, in each
// background mode, segmented by masks of any size (none, broken and empty ones among them) or
// by the real face-seeded segmenter, several frames a run so that a mask found on one frame
// meets the next of another size. One feed serves every run, as the application's serves every
// frame: the mask it kept from the runs before is part of what a run must expect.
//
// The conversion must refuse exactly the frames of another format and those whose rows reach
// past their bytes, and turn every other one into its opaque RGBA without a byte of row
// padding. Every converted frame must come out of the feed at its own size: in full-camera mode
// as the (mirrored) camera picture itself, in blur mode opaque, in cut-out mode with the
// camera's colour wherever it is not transparent, and with the alpha of the last good mask,
// entirely transparent before any mask was good.
//
// The input: one byte choosing the segmenter (the real one for 1 in its low four bits), then up to
// four frames, each a settings byte, a mask (kind, width, height, a pattern of up to eight values),
// the frame's width and height (16 bits each, less one), its row padding, its layout byte and its
// bytes (a 16-bit count, then the bytes, repeated to fill the frame). make-seeds.py writes the same
// layout.

#include "FuzzInput.h"
#include "SmallQuarantine.h"

#include "TallowickCreatorStudio/Facecam/TeskCreatorCameraFeedV1045.h"
#include "TallowickCreatorStudio/Facecam/TeskFacecamBackgroundModeV1045.h"
#include "platform/vision/Camera.h"
#include "platform/vision/PersonSegmentation.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace {

using platform::image::RGBA8Image;
using platform::vision::CapturedFrame;
using platform::vision::CapturedPixelFormat;
using platform::vision::GrayscaleImage;
using Mode = TeskFacecamBackgroundModeV1045;

constexpr std::size_t maximumFrames = 4;
constexpr std::uint32_t largestSide = 4096;
// Larger frames only repeat the same loops for longer, the segmenter's among them: every run's
// cost grows with its pixels. 512 are enough for every path of the feed and of the scripted
// segmenter; the real one finds no face in so few (it needs one of some 50 pixels).
constexpr std::uint64_t largestPixelCount = 512;
constexpr std::size_t largestMaskSide = 64;
constexpr std::size_t largestPattern = 8;
// A frame that does not come back within this time is lost, not slow.
constexpr auto patience = std::chrono::seconds(120);

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "camerafeed: %s\n", what);
        std::abort();
    }
}

class GrantedAuthorization final : public CameraAuthorization {
public:
    CameraAuthorizationStatus status() override { return CameraAuthorizationStatus::authorized; }
    void requestAccess(Answer answer) override { answer(true); }
};

// Hands over the frames the run gives it, as the capture thread would.
class HandFedCamera final : public platform::vision::CaptureDevice {
public:
    platform::vision::CaptureOpenResult open() override
    {
        return platform::vision::CaptureOpenResult::opened;
    }
    void startStreaming(FrameHandler handler, StreamLostHandler) override
    {
        const std::lock_guard lock(m_mutex);
        m_handler = std::move(handler);
    }
    void stopStreaming() override
    {
        const std::lock_guard lock(m_mutex);
        m_handler = nullptr;
    }
    void deliver(RGBA8Image frame)
    {
        const std::lock_guard lock(m_mutex);
        check(m_handler != nullptr, "the feed does not stream although it reported live");
        m_handler(std::move(frame));
    }

private:
    std::mutex m_mutex;
    FrameHandler m_handler;
};

class ScriptedSegmenter final : public platform::vision::PersonSegmenter {
public:
    std::optional<GrayscaleImage> segment(const RGBA8Image&) override
    {
        const std::lock_guard lock(m_mutex);
        return m_mask;
    }
    void setMask(std::optional<GrayscaleImage> mask)
    {
        const std::lock_guard lock(m_mutex);
        m_mask = std::move(mask);
    }

private:
    std::mutex m_mutex;
    std::optional<GrayscaleImage> m_mask;
};

class FrameSink {
public:
    TeskCreatorCameraFeedV1045::FrameCallback callback()
    {
        return [this](RGBA8Image frame) {
            const std::lock_guard lock(m_mutex);
            ++m_count;
            m_last = std::move(frame);
            m_changed.notify_all();
        };
    }
    // The frame that makes `count` delivered, once it is there.
    RGBA8Image waitForFrame(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        check(m_changed.wait_for(lock, patience, [&] { return m_count >= count; }),
              "a converted frame never came out of the feed");
        check(m_count == count, "the feed delivered frames nobody gave it");
        return std::exchange(m_last, RGBA8Image{});
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_count = 0;
    RGBA8Image m_last;
};

struct Started {
    std::mutex mutex;
    std::condition_variable called;
    std::optional<bool> ok;

    TeskCreatorCameraFeedV1045::StartCompletion callback()
    {
        return [this](bool reportedOk, const std::string&) {
            const std::lock_guard lock(mutex);
            ok = reportedOk;
            called.notify_all();
        };
    }
    bool wait()
    {
        std::unique_lock lock(mutex);
        called.wait_for(lock, patience, [&] { return ok.has_value(); });
        return ok.value_or(false);
    }
};

struct Mask {
    std::optional<GrayscaleImage> mask;
    // The one value every pixel has, when it has one.
    std::optional<std::uint8_t> uniformValue;
};

Mask maskFrom(FuzzInput& input)
{
    const std::uint8_t kind = input.byte() % 4;
    const std::uint32_t width = 1 + input.byte() % largestMaskSide;
    const std::uint32_t height = 1 + input.byte() % largestMaskSide;
    const std::size_t patternLength = 1 + input.byte() % largestPattern;
    std::vector<std::uint8_t> pattern;
    for (std::size_t index = 0; index < patternLength; ++index) {
        pattern.push_back(input.byte());
    }
    if (kind == 0) {
        return {};
    }
    if (kind == 3) {
        return {GrayscaleImage{}, std::nullopt};
    }
    GrayscaleImage mask{width, height, std::vector<std::uint8_t>(std::size_t{width} * height)};
    for (std::size_t index = 0; index < mask.values.size(); ++index) {
        mask.values[index] = pattern[index % pattern.size()];
    }
    if (kind == 2) {
        // Values that fall short of the size.
        mask.values.pop_back();
    }
    const bool uniform = std::all_of(pattern.begin(), pattern.end(),
                                     [&](std::uint8_t value) { return value == pattern.front(); });
    return {std::move(mask), uniform ? std::optional(pattern.front()) : std::nullopt};
}

struct Captured {
    CapturedFrame frame;
    std::vector<std::uint8_t> bytes;
    // Whether the conversion must refuse it.
    bool refused = false;
};

Captured capturedFrom(FuzzInput& input)
{
    std::uint32_t width = 1 + input.integer<std::uint16_t>() % largestSide;
    std::uint32_t height = 1 + input.integer<std::uint16_t>() % largestSide;
    while (std::uint64_t{width} * height > largestPixelCount) {
        width = std::max<std::uint32_t>(width / 2, 1);
        height = std::max<std::uint32_t>(height / 2, 1);
    }
    const std::size_t padding = input.byte();
    const std::uint8_t layout = input.byte();
    const bool unconverted = (layout & 0x03) == 0x03;
    const bool truncated = (layout & 0x0c) == 0x0c;
    const std::string_view given = input.text(largestPixelCount * 3);

    Captured captured;
    const std::size_t bytesPerRow = std::size_t{width} * 3 + padding;
    std::size_t length = (height - 1) * bytesPerRow + std::size_t{width} * 3;
    if (truncated) {
        --length;
    }
    captured.bytes.resize(length);
    for (std::size_t index = 0; index < length && !given.empty(); ++index) {
        captured.bytes[index] = static_cast<std::uint8_t>(given[index % given.size()]);
    }
    captured.frame = {width, height, bytesPerRow,
                      unconverted ? CapturedPixelFormat::unconverted : CapturedPixelFormat::bgr8,
                      captured.bytes};
    captured.refused = unconverted || truncated;
    return captured;
}

void checkConversion(const Captured& captured, const std::optional<RGBA8Image>& rgba)
{
    check(rgba.has_value() == !captured.refused,
          captured.refused ? "a frame the conversion cannot read was converted"
                           : "a readable frame was refused");
    if (!rgba) {
        return;
    }
    const CapturedFrame& frame = captured.frame;
    check(rgba->isValid() && rgba->width == frame.width && rgba->height == frame.height,
          "the converted frame has another size");
    for (std::uint32_t row = 0; row < frame.height; ++row) {
        for (std::uint32_t column = 0; column < frame.width; ++column) {
            const std::uint8_t* bgr = &captured.bytes[row * frame.bytesPerRow + column * 3];
            const std::uint8_t* pixel =
                &rgba->pixels[(std::size_t{row} * frame.width + column) * 4];
            check(pixel[0] == bgr[2] && pixel[1] == bgr[1] && pixel[2] == bgr[0] && pixel[3] == 255,
                  "a converted pixel is not the captured one");
        }
    }
}

RGBA8Image mirroredFrame(const RGBA8Image& frame)
{
    RGBA8Image mirrored = frame;
    for (std::uint32_t row = 0; row < frame.height; ++row) {
        for (std::uint32_t column = 0; column < frame.width; ++column) {
            const std::size_t from = (std::size_t{row} * frame.width + column) * 4;
            const std::size_t to = (std::size_t{row} * frame.width + frame.width - 1 - column) * 4;
            std::copy_n(&frame.pixels[from], 4, &mirrored.pixels[to]);
        }
    }
    return mirrored;
}

// What the feed holds as its last good mask, which stays from one run to the next.
struct MaskHistory {
    // Whether that mask is known: one the script handed over, or none yet; not one the real
    // segmenter found.
    bool isKnown = true;
    bool anyGoodMask = false;
    // Its one value, when it had one.
    std::optional<std::uint8_t> uniformValue;
};

struct Expectation {
    Mode mode = Mode::cutoutNoBackground;
    MaskHistory mask;
};

void checkComposed(const RGBA8Image& base, const RGBA8Image& composed, const Expectation& expected)
{
    check(composed.isValid() && composed.width == base.width && composed.height == base.height,
          "the composed frame is not of the camera's size");
    if (expected.mode == Mode::fullCamera) {
        check(composed == base, "the full camera is not the camera picture");
        return;
    }
    for (std::size_t at = 0; at < composed.pixels.size(); at += 4) {
        const std::uint8_t* pixel = &composed.pixels[at];
        if (expected.mode == Mode::studioBlur) {
            check(pixel[3] == 255, "the blurred background lets something through");
            continue;
        }
        if (pixel[3] > 0) {
            check(std::equal(pixel, pixel + 3, &base.pixels[at]),
                  "the cut-out person does not have the camera's colour");
        }
        if (expected.mask.isKnown && !expected.mask.anyGoodMask) {
            check(pixel[3] == 0, "the room shows before any mask was good");
        }
        if (expected.mask.isKnown && expected.mask.uniformValue) {
            check(pixel[3] == *expected.mask.uniformValue, "the cut-out's alpha is not the mask's");
        }
    }
}

// The real segmenter or the script, chosen for each run.
class ChosenSegmenter final : public platform::vision::PersonSegmenter {
public:
    std::optional<GrayscaleImage> segment(const RGBA8Image& frame) override
    {
        return m_isReal ? m_real.segment(frame) : m_scripted.segment(frame);
    }
    // The real one forgets the face and colour models of the run before, so that every run is
    // segmented the same whenever it runs, and what it learnt is freed within the run that
    // learnt it.
    void choose(bool isReal)
    {
        m_real.forget();
        m_isReal = isReal;
    }
    ScriptedSegmenter& scripted() { return m_scripted; }

private:
    // Loading its cascade takes far longer than a run.
    platform::vision::FaceSeededPersonSegmenter m_real;
    ScriptedSegmenter m_scripted;
    bool m_isReal = false;
};

// One feed for the process, started once: a feed's worker thread is new with each feed, and
// OpenCV keeps a little of every thread it has run on, so that a run with a feed of its own
// would never free all it allocated and libFuzzer would look for leaks after every run. The
// feed's last good mask stays from run to run, which the mask history follows.
struct Rig {
    Rig()
        : camera(std::make_shared<HandFedCamera>())
        , segmenter(std::make_shared<ChosenSegmenter>())
        , feed(TeskCreatorCameraFeedV1045::create(
              {std::make_shared<GrantedAuthorization>(), camera, segmenter}))
    {
        feed->setOnFrameReady(sink.callback());
        Started started;
        feed->start(started.callback());
        check(started.wait(), "the feed did not start on a camera that opens");
    }

    std::shared_ptr<HandFedCamera> camera;
    std::shared_ptr<ChosenSegmenter> segmenter;
    FrameSink sink;
    std::shared_ptr<TeskCreatorCameraFeedV1045> feed;
    std::size_t delivered = 0;
    MaskHistory history;
};

Rig& rig()
{
    // Never destroyed: the feed's worker would outlive the sink it hands frames to.
    static Rig* const made = new Rig;
    return *made;
}

void run(FuzzInput& input, bool realSegmenter)
{
    Rig& setup = rig();
    setup.segmenter->choose(realSegmenter);
    Expectation expected;
    for (std::size_t frameIndex = 0; frameIndex < maximumFrames && !input.isEmpty(); ++frameIndex) {
        const std::uint8_t settings = input.byte();
        expected.mode = allFacecamBackgroundModes[settings % allFacecamBackgroundModes.size()];
        const bool mirrored = (settings / allFacecamBackgroundModes.size()) % 2 == 0;
        setup.feed->updateSettings(expected.mode, mirrored ? FacecamMirroring::mirrored
                                                           : FacecamMirroring::unmirrored);
        Mask mask = maskFrom(input);
        const Captured captured = capturedFrom(input);

        const std::optional<RGBA8Image> rgba = platform::vision::rgbaFrame(captured.frame);
        checkConversion(captured, rgba);
        if (!rgba) {
            continue;
        }
        // Only a frame with the room hidden is segmented.
        if (expected.mode != Mode::fullCamera) {
            if (realSegmenter) {
                setup.history.isKnown = false;
            } else if (mask.mask && mask.mask->isValid()) {
                setup.history = {
                    .isKnown = true, .anyGoodMask = true, .uniformValue = mask.uniformValue};
            }
        }
        expected.mask = setup.history;
        setup.segmenter->scripted().setMask(std::move(mask.mask));
        setup.camera->deliver(*rgba);
        const RGBA8Image composed = setup.sink.waitForFrame(++setup.delivered);
        checkComposed(mirrored ? mirroredFrame(*rgba) : *rgba, composed, expected);
    }
    setup.segmenter->choose(false);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    rig();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(std::span(data, size));
    // GrabCut, in OpenCV, takes some ten times as long as the rest of a run together, so one
    // run in sixteen of a mutated input has the real segmenter and the rest the scripted one.
    const bool realSegmenter = (input.byte() & 0x0f) == 1;
    run(input, realSegmenter);
    return 0;
}
