/*
 * Renders a 1280 × 720 proof picture of a facecam overlay and then checks it by reading its pixels
 * back. A 256-pixel subject and a mask are painted from a FacecamSelfTestDrawing and blended into
 * a cut-out, and the cut-out's alpha is counted into transparent and opaque shares. The proof then
 * gets the table scene, the card, the recording pill, its dot and three captions, and is encoded
 * as PNG and written atomically. Shapes and positions are given y-up and turned over by the
 * downward helpers before they reach the canvas. The returned receipt holds the path, both shares
 * and three pixel checks made on the finished picture, and it converts to and from JSON.
 */
#include "TallowickCreatorStudio/Facecam/TeskCreatorFacecamSelfTestV1045.h"
#include "platform/json/Json.h"

#include "TallowickCreatorStudio/Facecam/CreatorCamError.h"
#include "platform/core/AtomicFileWriter.h"
#include "platform/draw/Canvas.h"
#include "platform/image/PNGCodec.h"
#include "platform/vision/ImageFilters.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <span>
#include <stdexcept>

namespace {

using platform::draw::Canvas;
using platform::draw::Color;
using platform::draw::Font;
using platform::draw::FontWeight;
using platform::draw::Path;
using platform::draw::Point;
using platform::draw::Rect;
using platform::image::RGBA8Image;

// The card is subjectSide on each side, so the cut-out lands on it one to one, and cardShowsCutout
// relies on this when it maps subject pixels straight onto proof pixels.
constexpr std::uint32_t proofWidth = 1280;
constexpr std::uint32_t proofHeight = 720;
constexpr std::uint32_t subjectSide = 256;

constexpr Color proofBackground{0.05, 0.09, 0.16, 1};
constexpr Color gridColor{0.14, 0.65, 0.88, 0.35};
constexpr Color pillColor{0.04, 0.06, 0.1, 0.86};
constexpr Color recordDotColor{1, 0.22, 0.22, 1};
// Rectangles are y-up, measured from the proof's bottom-left corner: the card's bottom edge is 44
// pixels up, so its top row is canvas row 720 - 44 - 256 = 420.
constexpr Rect cardRect{970, 44, subjectSide, subjectSide};
constexpr Rect pillRect{790, 648, 460, 48};
constexpr Rect recordDotRect{810, 662, 20, 20};

// Alpha bytes below 12 count as transparent and bytes above 240 count as opaque; the soft edges in
// between count in neither share, so the two shares add up to at most 1.
constexpr std::uint8_t transparentAlphaBelow = 12;
constexpr std::uint8_t opaqueAlphaAbove = 240;

// The checks read the proof back: a channel may differ from what was drawn by rounding only,
// and the card must show the cut-out on all but a stray pixel of every hundred.
constexpr int channelTolerance = 4;
// For example, 10,000 room pixels need at least 9,900 matches.
constexpr double requiredMatchingShare = 0.99;
// The caption "REC 00:14 …" at 17 pixels inks well over a thousand pixels.
constexpr int minimumCaptionInk = 300;

// The proof's font: a Helvetica-like sans that the package list installs.
constexpr const char* captionFamily = "Inter";

// One line of caption text: pixelSize is the font size and baselineOrigin is the y-up start of its
// baseline.
struct Caption {
    const char* text;
    double pixelSize;
    Color color;
    Point baselineOrigin;
};

// These are drawn after the pill, so the first caption, starting at x 840, lies on the pill just
// right of the dot, which ends at x 830.
const std::array<Caption, 3> captions{{
    {"REC 00:14  |  BG OCCLUDED  |  GAME + MIC", 17, {1, 1, 1, 1}, {840, 666}},
    {"TALLOWICK CREATOR STUDIO OVERLAY", 22, {0.22, 0.94, 1, 1}, {42, 666}},
    {"DRAGGABLE \u00B7 RESIZABLE \u00B7 ZERO GREEN SCREEN", 13, {0.4, 1, 0.85, 1}, {925, 20}},
}};

// Turns a colour component from 0–1 into a byte, rounded to nearest: 0.25 gives 63.75, so 64.
// Values outside 0–1 are not clamped.
std::uint8_t channel(double value)
{
    return static_cast<std::uint8_t>(std::lround(value * 255.0));
}

// The pixel under (x, y) of a y-up picture.
const std::uint8_t* pixelAt(const RGBA8Image& image, double x, double y)
{
    // Coordinates truncate to whole pixels and the row counts from the top: the pill's corner plus
    // 4, at y 652, reads row 720 - 1 - 652 = 67.
    const auto column = static_cast<std::size_t>(x);
    const auto row = static_cast<std::size_t>(image.height - 1 - static_cast<std::uint32_t>(y));
    return &image.pixels[(row * image.width + column) * 4];
}

bool sameColour(const std::uint8_t* pixel, const std::array<double, 3>& expected)
{
    // Only red, green and blue are compared, each within channelTolerance inclusive; alpha is
    // ignored.
    for (int index = 0; index < 3; ++index) {
        if (std::abs(pixel[index] - expected[index]) > channelTolerance) {
            return false;
        }
    }
    return true;
}

bool sameColour(const std::uint8_t* pixel, const std::uint8_t* expected)
{
    // This is the byte form, used where the expected colour is itself a pixel of another picture.
    return sameColour(pixel, {double(expected[0]), double(expected[1]), double(expected[2])});
}

// The self-test's drawing is given with the origin at the bottom-left corner and y growing
// upwards; the canvas has it at the top-left with y growing downwards.
Rect downward(const Canvas& canvas, const Rect& rect)
{
    // The pill at y 648 with height 48 lands at canvas y 720 - 648 - 48 = 24.
    return {rect.x, canvas.height() - rect.y - rect.height, rect.width, rect.height};
}

Point downward(const Canvas& canvas, Point point)
{
    return {point.x, canvas.height() - point.y};
}

void paint(Canvas& canvas, const Color& ground, std::span<const FacecamSelfTestShape> shapes)
{
    // The ground goes first and the shapes follow in list order, so later shapes cover earlier
    // ones; any kind other than ellipse is drawn as a rectangle.
    canvas.fill(ground);
    for (const FacecamSelfTestShape& shape : shapes) {
        if (shape.kind == FacecamSelfTestShape::Kind::ellipse) {
            canvas.fillEllipse(downward(canvas, shape.bounds), shape.color);
        } else {
            canvas.fillRectangle(downward(canvas, shape.bounds), shape.color);
        }
    }
}

void drawTableScene(Canvas& proof)
{
    proof.fill(proofBackground);
    // One stroke for the whole grid: where its lines cross, the colour is laid once.
    Path grid;
    // Twelve lines, x = 80, 180, …, 1180, each run from y 40 up to y 420 and lean toward x 640: x
    // 80 ends at (80 - 640) / 3 + 640 = -186 + 640 = 454.
    for (int x = 80; x <= 1180; x += 100) {
        // Integer division, truncating toward zero, as the layout is given.
        const int topX = (x - 640) / 3 + 640;
        grid.moveTo(downward(proof, Point{double(x), 40}))
            .lineTo(downward(proof, Point{double(topX), 420}));
    }
    proof.strokePath(grid, gridColor, 2);
    proof.fillRectangle(downward(proof, Rect{420, 220, 440, 210}), Color{0.96, 0.72, 0.14, 0.95});
    // This rectangle lies inside the first, 30 pixels in at the sides and 25 at top and bottom, so
    // the first shows as a border around it.
    proof.fillRectangle(downward(proof, Rect{450, 245, 380, 160}), Color{0.1, 0.12, 0.16, 1});
}

platform::vision::GrayscaleImage maskValues(const RGBA8Image& maskPicture)
{
    platform::vision::GrayscaleImage mask{
        maskPicture.width, maskPicture.height,
        std::vector<std::uint8_t>(maskPicture.width * maskPicture.height)};
    // The mask is painted in greys on black, so any colour channel is its value.
    for (std::size_t index = 0; index < mask.values.size(); ++index) {
        // Takes the red byte of every pixel, so the picture must hold at least width × height × 4
        // bytes.
        mask.values[index] = maskPicture.pixels[index * 4];
    }
    return mask;
}

// Whether the pixel and its eight neighbours have one colour: away from the shapes' soft
// edges, so the pixel is plainly room or plainly person.
bool isInterior(const RGBA8Image& picture, std::uint32_t column, std::uint32_t row)
{
    const std::uint8_t* centre = &picture.pixels[(row * picture.width + column) * 4];
    // All nine cells, the centre included, are compared on RGB. Neighbours are clamped to the
    // picture, so on the border the edge pixels are compared with themselves instead of being
    // skipped.
    for (int rowOffset = -1; rowOffset <= 1; ++rowOffset) {
        for (int columnOffset = -1; columnOffset <= 1; ++columnOffset) {
            const auto neighbourRow = static_cast<std::uint32_t>(
                std::clamp<int>(int(row) + rowOffset, 0, int(picture.height) - 1));
            const auto neighbourColumn = static_cast<std::uint32_t>(
                std::clamp<int>(int(column) + columnOffset, 0, int(picture.width) - 1));
            const std::uint8_t* neighbour =
                &picture.pixels[(neighbourRow * picture.width + neighbourColumn) * 4];
            if (!std::equal(centre, centre + 3, neighbour)) {
                return false;
            }
        }
    }
    return true;
}

// The card in the proof shows the screen behind it wherever the subject shows the room, and
// the subject's own colour wherever it shows the person.
bool cardShowsCutout(const RGBA8Image& proof, const RGBA8Image& screenBehind,
                     const RGBA8Image& subject, const Color& room)
{
    const bool inside = cardRect.x >= 0 && cardRect.y >= 0 &&
                        cardRect.x + cardRect.width <= proof.width &&
                        cardRect.y + cardRect.height <= proof.height;
    // A card that reaches outside the proof fails the check instead of being read past the
    // picture.
    if (!inside) {
        return false;
    }
    const std::array<double, 3> roomColour{double(channel(room.red)), double(channel(room.green)),
                                           double(channel(room.blue))};
    const auto cardLeft = static_cast<std::uint32_t>(cardRect.x);
    // This is the proof row of the card's top edge, 720 - 44 - 256 = 420, so subject row r lands
    // on proof row 420 + r.
    const auto cardTop = static_cast<std::uint32_t>(proof.height - cardRect.y - cardRect.height);
    std::array<int, 2> matching{};
    std::array<int, 2> counted{};
    for (std::uint32_t row = 0; row < subject.height; ++row) {
        for (std::uint32_t column = 0; column < subject.width; ++column) {
            // Pixels that fail isInterior are left out of both counts.
            if (!isInterior(subject, column, row)) {
                continue;
            }
            const std::uint8_t* painted = &subject.pixels[(row * subject.width + column) * 4];
            const std::size_t proofIndex = ((cardTop + row) * proof.width + cardLeft + column) * 4;
            // A subject pixel within tolerance of the room colour is expected to show
            // screenBehind, the proof captured before the card was drawn; any other pixel is
            // expected to keep the subject's colour. Index 0 counts room pixels and index 1 counts
            // person pixels.
            const bool isRoom = sameColour(painted, roomColour);
            const std::uint8_t* expected = isRoom ? &screenBehind.pixels[proofIndex] : painted;
            const int kind = isRoom ? 0 : 1;
            ++counted[kind];
            matching[kind] += sameColour(&proof.pixels[proofIndex], expected) ? 1 : 0;
        }
    }
    for (int kind = 0; kind < 2; ++kind) {
        // Both kinds must be present and each must match on at least 99 percent, so a drawing with
        // no room or no person fails.
        if (counted[kind] == 0 || matching[kind] < requiredMatchingShare * counted[kind]) {
            return false;
        }
    }
    return true;
}

// The pill lies over the plain background at its lower-left corner, and the dot's centre
// is the dot's colour.
bool recordingPillShows(const RGBA8Image& proof)
{
    // Source-over compositing of one channel, scaled to 0–255. For red with the pill at alpha
    // 0.86: (0.04 × 0.86 + 0.05 × 0.14) × 255 ≈ 10.6.
    const auto over = [](double top, double bottom, double alpha) {
        return (top * alpha + bottom * (1 - alpha)) * 255.0;
    };
    const std::array<double, 3> pillOverBackground{
        over(pillColor.red, proofBackground.red, pillColor.alpha),
        over(pillColor.green, proofBackground.green, pillColor.alpha),
        over(pillColor.blue, proofBackground.blue, pillColor.alpha),
    };
    const std::array<double, 3> dot{recordDotColor.red * 255, recordDotColor.green * 255,
                                    recordDotColor.blue * 255};
    // Samples 4 pixels in from the pill's lower-left corner, inside the pill but clear of the dot
    // and captions, and then the dot's centre at (820, 672).
    return sameColour(pixelAt(proof, pillRect.x + 4, pillRect.y + 4), pillOverBackground) &&
           sameColour(pixelAt(proof, recordDotRect.x + recordDotRect.width / 2,
                              recordDotRect.y + recordDotRect.height / 2),
                      dot);
}

// Light pixels in the pill to the right of the dot, where the white caption is drawn.
bool recordingCaptionShows(const RGBA8Image& proof)
{
    int ink = 0;
    // Scans the pill's full height from 4 pixels right of the dot to the pill's right edge, 416
    // columns by 48 rows, and counts pixels whose three channels all exceed 160.
    for (double y = pillRect.y; y < pillRect.y + pillRect.height; ++y) {
        for (double x = recordDotRect.x + recordDotRect.width + 4; x < pillRect.x + pillRect.width;
             ++x) {
            const std::uint8_t* pixel = pixelAt(proof, x, y);
            ink += pixel[0] > 160 && pixel[1] > 160 && pixel[2] > 160 ? 1 : 0;
        }
    }
    return ink >= minimumCaptionInk;
}

void writeProof(const std::filesystem::path& target, const RGBA8Image& proof)
{
    std::vector<std::uint8_t> bytes;
    // A PNG encoding failure becomes CreatorCamError 4 and an atomic write failure becomes
    // CreatorCamError 3; missing parent folders are created before the write.
    try {
        bytes = platform::image::encodePNG(proof);
    } catch (const std::invalid_argument&) {
        throw CreatorCamError(4);
    }
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path());
    }
    try {
        platform::writeFileAtomically(target, std::as_bytes(std::span(bytes)));
    } catch (const std::filesystem::filesystem_error&) {
        throw CreatorCamError(3);
    }
}

} // namespace

platform::json::Value TeskCreatorFacecamSelfTestReceiptV1045::toJSON() const
{
    platform::json::Value value = platform::json::Value::object();
    // These keys are the ones fromJSON reads, so a receipt survives a round trip.
    value["proofPNGPath"] = proofPNGPath;
    value["bgOcclusionTransparentRatio"] = bgOcclusionTransparentRatio;
    value["subjectOpaqueRatio"] = subjectOpaqueRatio;
    value["replayKitAvailable"] = replayKitAvailable;
    value["dragAndScaleClampedOK"] = dragAndScaleClampedOK;
    value["micLevelMeterWorking"] = micLevelMeterWorking;
    return value;
}

TeskCreatorFacecamSelfTestReceiptV1045
TeskCreatorFacecamSelfTestReceiptV1045::fromJSON(const platform::json::Value& value)
{
    using platform::json::require;
    // Values are given in the order the receipt's members are declared, and each is read with
    // require for the type named.
    return {
        require<std::string>(value, "proofPNGPath"),
        require<double>(value, "bgOcclusionTransparentRatio"),
        require<double>(value, "subjectOpaqueRatio"),
        require<bool>(value, "replayKitAvailable"),
        require<bool>(value, "dragAndScaleClampedOK"),
        require<bool>(value, "micLevelMeterWorking"),
    };
}

FacecamSelfTestDrawing FacecamSelfTestDrawing::standard()
{
    using Kind = FacecamSelfTestShape::Kind;
    // The first ellipse starts at y -32, so its lower part falls below the 256-pixel canvas and is
    // cut off there.
    const std::array<FacecamSelfTestShape, 4> person{{
        {Kind::ellipse, {34, -32, 188, 150}, {0.14, 0.48, 0.92, 1}},
        {Kind::ellipse, {78, 108, 100, 112}, {0.88, 0.7, 0.58, 1}},
        {Kind::rectangle, {68, 146, 14, 42}, {0.12, 0.92, 1, 1}},
        {Kind::rectangle, {174, 146, 14, 42}, {0.12, 0.92, 1, 1}},
    }};
    // Room colour, the subject shapes and an empty mask, which is filled below.
    FacecamSelfTestDrawing drawing{{0.25, 0.32, 0.28, 1}, {person.begin(), person.end()}, {}};
    // Each shape is a copy, so whitening it leaves person untouched; the mask then covers the same
    // areas as the subject's shapes, white on the black ground that paint gives it.
    for (FacecamSelfTestShape shape : person) {
        shape.color = {1, 1, 1, 1};
        drawing.mask.push_back(shape);
    }
    return drawing;
}

namespace TeskCreatorFacecamSelfTestV1045 {

TeskCreatorFacecamSelfTestReceiptV1045
runSelfTestAndRenderProof(const std::filesystem::path& target)
{
    // Runs with the standard drawing.
    return runSelfTestAndRenderProof(target, FacecamSelfTestDrawing::standard());
}

TeskCreatorFacecamSelfTestReceiptV1045
runSelfTestAndRenderProof(const std::filesystem::path& target,
                          const FacecamSelfTestDrawing& drawing)
{
    Canvas proof(proofWidth, proofHeight);
    if (!proof.isValid()) {
        // A canvas that fails to be created throws code 1 for the proof, or code 2 for the subject
        // or mask.
        throw CreatorCamError(1);
    }
    drawTableScene(proof);

    Canvas subjectCanvas(subjectSide, subjectSide);
    Canvas maskCanvas(subjectSide, subjectSide);
    if (!subjectCanvas.isValid() || !maskCanvas.isValid()) {
        throw CreatorCamError(2);
    }
    paint(subjectCanvas, drawing.room, drawing.subject);
    paint(maskCanvas, {0, 0, 0, 1}, drawing.mask);
    const RGBA8Image subject = subjectCanvas.toRGBA8Image();
    const RGBA8Image cutout = platform::vision::blendedWithMask(
        subject, platform::vision::transparentImage(subjectSide, subjectSide),
        maskValues(maskCanvas.toRGBA8Image()));

    std::size_t transparent = 0;
    std::size_t opaque = 0;
    // Starts at index 3 and steps by 4, so it visits only each pixel's alpha byte.
    for (std::size_t index = 3; index < cutout.pixels.size(); index += 4) {
        transparent += cutout.pixels[index] < transparentAlphaBelow ? 1 : 0;
        opaque += cutout.pixels[index] > opaqueAlphaAbove ? 1 : 0;
    }
    // 256 × 256 = 65,536 pixels, the denominator for both shares.
    const double pixelCount = double(subjectSide) * subjectSide;

    // Captured before the card goes on, so that cardShowsCutout can compare room pixels with what
    // lay behind the card.
    const RGBA8Image screenBehindCard = proof.toRGBA8Image();
    proof.drawImage(cutout, downward(proof, cardRect));
    proof.fillRectangle(downward(proof, pillRect), pillColor);
    proof.fillEllipse(downward(proof, recordDotRect), recordDotColor);
    for (const Caption& caption : captions) {
        // Only the origin turns over; the glyphs stay upright.
        proof.fillText(caption.text, Font{captionFamily, FontWeight::bold, caption.pixelSize},
                       caption.color, downward(proof, caption.baselineOrigin));
    }
    // The checks run on the same picture that is written to disk.
    const RGBA8Image proofImage = proof.toRGBA8Image();
    writeProof(target, proofImage);

    // By aggregate order, the fourth member takes the pill check, the fifth the card check and the
    // sixth the caption check.
    return {
        target.string(),
        double(transparent) / pixelCount,
        double(opaque) / pixelCount,
        recordingPillShows(proofImage),
        cardShowsCutout(proofImage, screenBehindCard, subject, drawing.room),
        recordingCaptionShows(proofImage),
    };
}

} // namespace TeskCreatorFacecamSelfTestV1045
