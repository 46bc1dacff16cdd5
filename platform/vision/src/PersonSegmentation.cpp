/*
 * Finds a person in an RGBA frame by seeding OpenCV's GrabCut with a head-and-torso label prior
 * placed around a face found by a cascade classifier. The frame is shrunk to a working width and
 * turned into BGR, the face box is scaled into that working size, and GrabCut refines the prior.
 * The result is a mask at working size, not frame size: 255 where the label ends as sure or
 * probable person, 0 elsewhere. detectLargestFace and segmentPersonAroundFace each run once.
 * FaceSeededPersonSegmenter keeps its classifier, last face, detection counters and GrabCut colour
 * models between calls, so later frames of the same size reuse the learnt colours.
 */
#include "platform/vision/PersonSegmentation.h"

#include "ImageFiltersOpenCV.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace platform::vision {

namespace {

// Detection runs on a grey picture at most this wide, and boxes are scaled back up afterwards.
constexpr int maximumDetectionWidth = 320;
// Iterations when GrabCut first learns its models from the prior; the segmenter's later frames run
// a single iteration.
constexpr int firstGrabCutIterations = 2;
constexpr std::uint8_t personValue = 255;

// The frame as GrabCut sees it, with scale carrying face boxes from frame pixels into working
// pixels.
struct WorkingFrame {
    cv::Mat pixels;   // 8-bit BGR, as GrabCut wants
    double scale = 1; // working pixels per frame pixel
};

// Scale never exceeds 1, so narrower frames keep their size, and a workingWidth of 0 acts as 1.
// Example: a 1280×720 frame with workingWidth 320 gives scale 0.25 and a 320×180 working picture.
// The alpha channel is dropped in the BGR conversion.
WorkingFrame shrunkForGrabCut(const image::RGBA8Image& frame, std::uint32_t workingWidth)
{
    const double scale =
        std::min(1.0, static_cast<double>(std::max<std::uint32_t>(workingWidth, 1)) / frame.width);
    const int width = std::max(1, static_cast<int>(std::lround(frame.width * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(frame.height * scale)));
    cv::Mat shrunk;
    cv::resize(matOver(frame), shrunk, cv::Size(width, height), 0, 0, cv::INTER_AREA);
    WorkingFrame working;
    cv::cvtColor(shrunk, working.pixels, cv::COLOR_RGBA2BGR);
    working.scale = scale;
    return working;
}

cv::Point point(double x, double y)
{
    return {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
}

// The head-and-torso prior of a face sitting upright in the frame: the face's core and the
// middle of the chest are surely the person, the head with its hair, the neck and a torso that
// widens to the shoulders and runs to the bottom edge probably are, the room above the head and
// far to the sides surely is not, and everything else probably is not.
cv::Mat headAndTorsoPrior(cv::Size size, const FaceBox& face, double scale)
{
    // Face box from frame pixels into working pixels. Every offset below is a multiple of the
    // face's own width or height, so the prior grows with the face.
    const double width = face.width * scale;
    const double height = face.height * scale;
    const double centreX = (face.x + face.width / 2.0) * scale;
    const double top = face.y * scale;
    const int bottom = size.height;

    // Later drawing overwrites earlier drawing, so the order matters: background bands first, then
    // probable person, then sure person on top.
    cv::Mat prior(size, CV_8UC1, cv::Scalar(cv::GC_PR_BGD));
    // Rows more than one face height above the face top are sure background. The clamp turns a
    // band that would start above the picture into no rows. Example: top 40 and height 30 mark
    // rows 0 to 9.
    const int aboveHead = std::clamp(static_cast<int>(top - 1.0 * height), 0, size.height);
    prior.rowRange(0, aboveHead).setTo(cv::GC_BGD);
    // Columns more than 2.6 face widths from the face centre are sure background. The torso below
    // reaches only 2.2 widths, so it never paints over these bands.
    const int leftEdge = std::clamp(static_cast<int>(centreX - 2.6 * width), 0, size.width);
    const int rightEdge = std::clamp(static_cast<int>(centreX + 2.6 * width), 0, size.width);
    prior.colRange(0, leftEdge).setTo(cv::GC_BGD);
    prior.colRange(rightEdge, size.width).setTo(cv::GC_BGD);

    const cv::Scalar probablePerson(cv::GC_PR_FGD);
    // Head with hair: an ellipse centred 0.35 face heights below the top, with half-axes of 0.8
    // widths and 0.95 heights.
    cv::ellipse(prior, point(centreX, top + 0.35 * height),
                cv::Size(point(0.8 * width, 0.95 * height)), 0, 0, 360, probablePerson, cv::FILLED);
    cv::rectangle(prior, point(centreX - 0.35 * width, top + 0.8 * height),
                  point(centreX + 0.35 * width, top + 1.3 * height), probablePerson, cv::FILLED);
    // A hexagon for the torso: 1.8 widths across at the shoulders' top, 4.2 at 1.9 heights, and
    // 4.4 at the bottom edge of the picture.
    const std::array<cv::Point, 6> torso{
        point(centreX - 0.9 * width, top + 1.15 * height),
        point(centreX + 0.9 * width, top + 1.15 * height),
        point(centreX + 2.1 * width, top + 1.9 * height),
        point(centreX + 2.2 * width, bottom),
        point(centreX - 2.2 * width, bottom),
        point(centreX - 2.1 * width, top + 1.9 * height),
    };
    cv::fillConvexPoly(prior, torso.data(), static_cast<int>(torso.size()), probablePerson);

    const cv::Scalar surePerson(cv::GC_FGD);
    // The face's core is sure person.
    cv::ellipse(prior, point(centreX, top + 0.5 * height),
                cv::Size(point(0.3 * width, 0.38 * height)), 0, 0, 360, surePerson, cv::FILLED);
    // Chest from 1.6 to 2.6 face heights below the top, cut off at the picture's bottom edge.
    cv::rectangle(prior, point(centreX - 0.5 * width, top + 1.6 * height),
                  point(centreX + 0.5 * width, std::min<double>(bottom, top + 2.6 * height)),
                  surePerson, cv::FILLED);
    return prior;
}

// The vector starts all zero. matOver shares its bytes, so setTo writes 255 straight into
// mask.values at each sure or probable person label.
GrayscaleImage personMask(const cv::Mat& labels)
{
    GrayscaleImage mask{static_cast<std::uint32_t>(labels.cols),
                        static_cast<std::uint32_t>(labels.rows),
                        std::vector<std::uint8_t>(labels.total())};
    cv::Mat values = matOver(mask);
    const cv::Mat certain = labels == cv::GC_FGD;
    const cv::Mat probable = labels == cv::GC_PR_FGD;
    values.setTo(personValue, certain | probable);
    return mask;
}

// GrabCut needs samples of both classes. A face box far outside the frame, or one covering all of
// it, can leave a prior of only one kind.
bool hasBothLabels(const cv::Mat& prior)
{
    const cv::Mat person = (prior == cv::GC_FGD) | (prior == cv::GC_PR_FGD);
    const int personCount = cv::countNonZero(person);
    return personCount > 0 && personCount < static_cast<int>(prior.total());
}

// Equalising the histogram evens out lighting before detection. The smallest face searched for is
// max(16, width/12): 26 pixels on a 320-wide picture. Of several faces, the one with the largest
// area wins, and among equal areas the first found wins. Dividing by scale maps the box back to
// frame pixels: with scale 0.25, x 50 becomes 200.
std::optional<FaceBox> largestFace(cv::CascadeClassifier& classifier,
                                   const image::RGBA8Image& picture)
{
    if (!picture.isValid() || classifier.empty()) {
        return std::nullopt;
    }
    const double scale = std::min(1.0, static_cast<double>(maximumDetectionWidth) / picture.width);
    cv::Mat gray;
    cv::cvtColor(matOver(picture), gray, cv::COLOR_RGBA2GRAY);
    if (scale < 1.0) {
        // Each side keeps a pixel at least: a picture hundreds of times wider than high would
        // shrink to no rows, which OpenCV refuses by throwing.
        const cv::Size detectionSize(
            std::max(1, static_cast<int>(std::lround(picture.width * scale))),
            std::max(1, static_cast<int>(std::lround(picture.height * scale))));
        cv::resize(gray, gray, detectionSize, 0, 0, cv::INTER_AREA);
    }
    cv::equalizeHist(gray, gray);
    std::vector<cv::Rect> faces;
    const int minimumSide = std::max(16, gray.cols / 12);
    classifier.detectMultiScale(gray, faces, 1.1, 4, 0, cv::Size(minimumSide, minimumSide));
    if (faces.empty()) {
        return std::nullopt;
    }
    const cv::Rect largest =
        *std::max_element(faces.begin(), faces.end(),
                          [](const cv::Rect& a, const cv::Rect& b) { return a.area() < b.area(); });
    return FaceBox{static_cast<int>(std::lround(largest.x / scale)),
                   static_cast<int>(std::lround(largest.y / scale)),
                   static_cast<int>(std::lround(largest.width / scale)),
                   static_cast<int>(std::lround(largest.height / scale))};
}

// GrabCut's learnt colour models for each class. The segmenter keeps them between frames.
struct ColourModels {
    cv::Mat background;
    cv::Mat person;
};

// False when GrabCut refuses the labels, as it does when a region holds too few pixels to
// learn its colours from.
bool runGrabCut(const cv::Mat& pixels, cv::Mat& labels, ColourModels& models, int iterations,
                int mode)
{
    try {
        // The rectangle is empty because the labels come from the mask, not from a rectangle.
        cv::grabCut(pixels, labels, cv::Rect(), models.background, models.person, iterations, mode);
    } catch (const cv::Exception&) {
        return false;
    }
    return true;
}

} // namespace

// Loads the cascade on every call. A file that fails to load gives no face.
std::optional<FaceBox> detectLargestFace(const image::RGBA8Image& picture,
                                         const std::filesystem::path& cascade)
{
    silenceOpenCVMessages();
    cv::CascadeClassifier classifier;
    if (!classifier.load(cascade.string())) {
        return std::nullopt;
    }
    return largestFace(classifier, picture);
}

GrayscaleImage segmentPersonAroundFace(const image::RGBA8Image& frame, const FaceBox& face,
                                       std::uint32_t workingWidth)
{
    if (!frame.isValid()) {
        return {};
    }
    const WorkingFrame working = shrunkForGrabCut(frame, workingWidth);
    cv::Mat labels = headAndTorsoPrior(working.pixels.size(), face, working.scale);
    // With only one class present, the prior itself becomes the mask: all 255 or all 0.
    if (!hasBothLabels(labels)) {
        return personMask(labels);
    }
    ColourModels models;
    if (!runGrabCut(working.pixels, labels, models, firstGrabCutIterations,
                    cv::GC_INIT_WITH_MASK)) {
        // When GrabCut fails, the result is an all-zero mask at working size, unlike the empty
        // result for an invalid frame.
        return GrayscaleImage{static_cast<std::uint32_t>(labels.cols),
                              static_cast<std::uint32_t>(labels.rows),
                              std::vector<std::uint8_t>(labels.total())};
    }
    return personMask(labels);
}

// face is the box in use, which may come from an earlier frame. framesSinceDetection counts frames
// since the last detection attempt, and missedDetections counts attempts in a row that found
// nothing. modelFrameSize is the working size the models were learnt at.
struct FaceSeededPersonSegmenter::State {
    FaceSeededSegmenterOptions options;
    cv::CascadeClassifier classifier;
    bool classifierLoaded = false;
    std::optional<FaceBox> face;
    int framesSinceDetection = 0;
    int missedDetections = 0;
    ColourModels models;
    cv::Size modelFrameSize;
};

FaceSeededPersonSegmenter::FaceSeededPersonSegmenter(FaceSeededSegmenterOptions options)
    : m_state(std::make_unique<State>())
{
    m_state->options = std::move(options);
    // An interval below 1 becomes 1, so the countdown in segment stays meaningful.
    m_state->options.detectionInterval = std::max(1, m_state->options.detectionInterval);
    silenceOpenCVMessages();
    // When the cascade fails to load, every later call to segment returns nothing.
    m_state->classifierLoaded = m_state->classifier.load(m_state->options.cascade.string());
}

FaceSeededPersonSegmenter::~FaceSeededPersonSegmenter() = default;

std::optional<FaceBox> FaceSeededPersonSegmenter::lastFace() const
{
    return m_state->face;
}

// With no face and no models, the next segment call detects again and relearns its colours from
// the prior.
void FaceSeededPersonSegmenter::forget()
{
    State& state = *m_state;
    state.face.reset();
    state.framesSinceDetection = 0;
    state.missedDetections = 0;
    state.models = {};
    state.modelFrameSize = {};
}

std::optional<GrayscaleImage> FaceSeededPersonSegmenter::segment(const image::RGBA8Image& frame)
{
    State& state = *m_state;
    if (!frame.isValid() || !state.classifierLoaded) {
        return std::nullopt;
    }
    // Example with an interval of 3: after a detection the counter is 0, the next two frames raise
    // it to 1 and 2, and on the third frame 2+1>=3 triggers a detection. So detection happens
    // every third frame.
    const bool detectionDue =
        !state.face || state.framesSinceDetection + 1 >= state.options.detectionInterval;
    bool freshDetection = false;
    if (detectionDue) {
        state.framesSinceDetection = 0;
        if (const auto found = largestFace(state.classifier, frame)) {
            state.face = found;
            state.missedDetections = 0;
            freshDetection = true;
        } else if (++state.missedDetections > state.options.missedDetectionsTolerated) {
            state.face.reset();
        }
    } else {
        ++state.framesSinceDetection;
    }
    if (!state.face) {
        return std::nullopt;
    }

    const WorkingFrame working = shrunkForGrabCut(frame, state.options.workingWidth);
    cv::Mat labels = headAndTorsoPrior(working.pixels.size(), *state.face, working.scale);
    // Unlike segmentPersonAroundFace, a single-class prior gives no mask here.
    if (!hasBothLabels(labels)) {
        return std::nullopt;
    }
    // Models learnt at another working size cannot be reused, so they are relearnt from the prior.
    const bool modelsFit =
        !state.models.person.empty() && state.modelFrameSize == working.pixels.size();
    bool segmented = false;
    if (!modelsFit) {
        segmented = runGrabCut(working.pixels, labels, state.models, firstGrabCutIterations,
                               cv::GC_INIT_WITH_MASK);
        state.modelFrameSize = working.pixels.size();
    } else {
        // A fresh face re-learns the colours from this frame; otherwise the models stay.
        const int mode = freshDetection ? cv::GC_EVAL : cv::GC_EVAL_FREEZE_MODEL;
        segmented = runGrabCut(working.pixels, labels, state.models, 1, mode);
    }
    // Clearing the models makes the next frame start again from the prior.
    if (!segmented) {
        state.models = {};
        return std::nullopt;
    }
    return personMask(labels);
}

} // namespace platform::vision
