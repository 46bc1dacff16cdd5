/*
 * These tests check person segmentation on a drawn figure in a noisy room, scoring the mask
 * against the exact outline it was drawn from. drawnPerson paints the figure into an RGB picture
 * and, with the same shapes, into a one-channel outline. It then converts the picture into the
 * RGBA frame the layer takes. intersectionOverUnion stretches a mask to the outline's size and
 * scores how well the two overlap. The tests cover a single segmentation, the cases with no face
 * or no cascade, and a segmenter that is told to forget earlier frames.
 */
#include "platform/vision/PersonSegmentation.h"

#include "platform/image/PNGCodec.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <optional>

namespace {

using platform::image::RGBA8Image;
using platform::vision::FaceBox;
using platform::vision::GrayscaleImage;

constexpr int frameWidth = 320;
constexpr int frameHeight = 240;

// A head, a neck and a torso that widens to the bottom edge, in front of a noisy green room,
// with the face box a detector would report for that head.
struct DrawnPerson {
    RGBA8Image frame;
    // The outline has the frame's size, 320 × 240, while masks come back at the working width and
    // are stretched to this size before comparing.
    cv::Mat outline; // 255 where the person was drawn
    FaceBox face{130, 50, 60, 70};
};

DrawnPerson drawnPerson()
{
    // A random-normal green-grey background, with standard deviation 8 per channel, so the room is
    // not one flat colour.
    cv::Mat picture(frameHeight, frameWidth, CV_8UC3);
    cv::randn(picture, cv::Scalar(90, 120, 90), cv::Scalar(8, 8, 8));
    cv::Mat outline = cv::Mat::zeros(frameHeight, frameWidth, CV_8UC1);
    const std::array<cv::Point, 4> torso{cv::Point(110, 130), cv::Point(210, 130),
                                         cv::Point(260, 239), cv::Point(60, 239)};
    // The same shapes, in the same order, go into both targets. In the picture they get their
    // colours; in the outline every shape is 255. The colours read as RGB because of the
    // conversion below.
    for (cv::Mat* target : {&picture, &outline}) {
        const bool isOutline = target == &outline;
        const cv::Scalar skin = isOutline ? cv::Scalar(255) : cv::Scalar(220, 170, 140);
        const cv::Scalar suit = isOutline ? cv::Scalar(255) : cv::Scalar(40, 70, 200);
        // The torso runs from row 130 to the bottom edge and widens from 100 to 200 pixels. At row
        // 239 it spans columns 60 to 260, which leaves both bottom corners as background.
        cv::fillConvexPoly(*target, torso.data(), static_cast<int>(torso.size()), suit);
        cv::rectangle(*target, cv::Point(148, 110), cv::Point(172, 135), skin, cv::FILLED);
        cv::ellipse(*target, cv::Point(160, 80), cv::Size(36, 44), 0, 0, 360, skin, cv::FILLED);
    }
    DrawnPerson person;
    person.frame = {frameWidth, frameHeight,
                    std::vector<std::uint8_t>(frameWidth * frameHeight * 4)};
    // rgba wraps frame.pixels without copying. Because it already has the size and type cvtColor
    // produces, OpenCV writes into that buffer instead of allocating a new one; otherwise the
    // frame would stay all zeros.
    cv::Mat rgba(frameHeight, frameWidth, CV_8UC4, person.frame.pixels.data());
    cv::cvtColor(picture, rgba, cv::COLOR_RGB2RGBA);
    person.outline = outline;
    return person;
}

double intersectionOverUnion(const GrayscaleImage& mask, const cv::Mat& outline)
{
    // The mask's bytes are wrapped, not copied. The const_cast only satisfies cv::Mat's
    // constructor; the values are only read.
    cv::Mat values(static_cast<int>(mask.height), static_cast<int>(mask.width), CV_8UC1,
                   const_cast<std::uint8_t*>(mask.values.data()));
    cv::Mat stretched;
    cv::resize(values, stretched, outline.size(), 0, 0, cv::INTER_LINEAR);
    const cv::Mat person = stretched > 127;
    const cv::Mat drawn = outline > 0;
    // Matched pixels divided by pixels in either shape. A mask that covers the figure and twice as
    // much room would score about 0.5.
    return double(cv::countNonZero(person & drawn)) / cv::countNonZero(person | drawn);
}

} // namespace

TEST(PersonSegmentation, GrabCutRefinesTheHeadAndTorsoBelowAGivenFace)
{
    const DrawnPerson person = drawnPerson();
    // Called without a working width, so the default is used. For this 320 × 240 frame that gives
    // a 160 × 120 mask, as the asserts below expect.
    const GrayscaleImage mask =
        platform::vision::segmentPersonAroundFace(person.frame, person.face);
    ASSERT_EQ(mask.width, 160u) << "segmented at the working width";
    ASSERT_EQ(mask.height, 120u);
    EXPECT_GT(intersectionOverUnion(mask, person.outline), 0.9);
    // The four mask corners are room in the drawing and must be zero. Column 159 corresponds to
    // frame columns 318 to 319.
    for (const auto& [column, row] : {std::pair{0, 0}, {159, 0}, {0, 119}, {159, 119}}) {
        EXPECT_EQ(mask.values[row * 160 + column], 0) << "corner " << column << ", " << row;
    }
}

TEST(PersonSegmentation, ReportsNoPersonWithoutAFaceOrACascade)
{
    const DrawnPerson person = drawnPerson();
    // The cascade path does not exist, so there is nothing to find a face with and segment() gives
    // no mask.
    platform::vision::FaceSeededPersonSegmenter withoutCascade({"/nonexistent/cascade.xml"});
    EXPECT_FALSE(withoutCascade.segment(person.frame).has_value());

    platform::vision::FaceSeededPersonSegmenter segmenter;
    // A flat grey frame holds no face. The default segmenter, its lastFace() and
    // detectLargestFace() must all report none.
    RGBA8Image emptyRoom{frameWidth, frameHeight,
                         std::vector<std::uint8_t>(frameWidth * frameHeight * 4, 128)};
    EXPECT_FALSE(segmenter.segment(emptyRoom).has_value());
    EXPECT_FALSE(segmenter.lastFace().has_value());
    EXPECT_FALSE(platform::vision::detectLargestFace(emptyRoom).has_value());
}

// After forgetting, a segmenter segments as a new one would: the face and colour models of the
// frames before take no part.
TEST(PersonSegmentation, AFaceSeededSegmenterForgetsWhatEarlierFramesTaughtIt)
{
    // The portrait of an astronaut from the scikit-image data of the python3-skimage package.
    const auto portrait =
        platform::image::readPNG("/usr/lib/python3/dist-packages/skimage/data/astronaut.png");
    // This test fails, not skips, when the file is missing.
    ASSERT_TRUE(portrait);
    const DrawnPerson person = drawnPerson();

    platform::vision::FaceSeededPersonSegmenter fresh;
    // The result of a new segmenter on the drawn person is the reference. Only whether it returned
    // a mask is compared below.
    const std::optional<GrayscaleImage> expected = fresh.segment(person.frame);

    platform::vision::FaceSeededPersonSegmenter segmenter;
    ASSERT_TRUE(segmenter.segment(*portrait).has_value());
    ASSERT_TRUE(segmenter.lastFace().has_value()) << "the face detector finds her face";
    // Clears what the portrait taught, so lastFace() must be empty again right away.
    segmenter.forget();
    EXPECT_FALSE(segmenter.lastFace().has_value());
    const std::optional<GrayscaleImage> segmented = segmenter.segment(person.frame);
    EXPECT_EQ(segmented.has_value(), expected.has_value());
    // With nothing left from the portrait, no earlier face can stand in for the drawn one.
    EXPECT_FALSE(segmenter.lastFace().has_value()) << "the drawn person has no face to find";
}
