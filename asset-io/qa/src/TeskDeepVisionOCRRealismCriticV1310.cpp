/*
 * Judges the text a recogniser reads in a rendered frame against layout rules: boxes that overlap,
 * leave the safe area, lack contrast, crowd the central play zone or leak developer jargon, and
 * drawn lines the reading misses. auditImage and auditPNG run the recogniser themselves and
 * auditRecognizedText takes readings from the caller; all three go through auditReadText. With a
 * DrawnTextLayer, each box is first cut back to the drawn lines it reads, sorted into drawn or
 * in-world by the layer's coverage, and repeated readings of one line are merged before any rule
 * counts. Boxes are shares of the frame with y measured up from the bottom edge, while pixel rows
 * count down from the top.
 */
#include "asset-io/qa/TeskDeepVisionOCRRealismCriticV1310.h"

#include "platform/json/Json.h"

#include "RealismQAJSON.h"
#include "RealismQAPixels.h"
#include "RealismQAText.h"

#include "platform/draw/Canvas.h"
#include "platform/image/ImageScaling.h"
#include "platform/image/PNGCodec.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace TeskDeepVisionOCRRealismCriticV1310 {

// Matched against upper-cased box text as substrings, except NAN, which must stand as a whole
// word.
const std::array<std::string_view, 12> expandedForbiddenConsumerTerms{
    "TTFT",  "TOK/S", "THERMALSTATE", "METAL 4",   "SWIFTUI",     "SENTINEL",
    "XCODE", "TODO",  "FIXME",        "UNDEFINED", "PLACEHOLDER", "NAN",
};

namespace {

// The fallback reading's smallest line, as a share of the picture's height.
constexpr float fallbackMinimumTextHeight = 0.02F;

struct Zone {
    double left;
    double bottom;
    double right;
    double top;

    double area() const { return (right - left) * (top - bottom); }
};

// In shares of the frame, y up, the zone spans 0.48 × 0.44 = 0.2112 of the frame, the denominator
// of the clutter fraction.
constexpr Zone centralPlayZone{0.26, 0.28, 0.74, 0.72};
// A box reaching within 0.005 of any edge is a safe-area violation.
constexpr Zone safeArea{0.005, 0.005, 0.995, 0.995};
// Intersection over union above this makes two boxes an overlapping pair.
constexpr double overlapLimit = 0.02;
constexpr double emptyUnion = 0.000001;
// Reported as the minimum contrast when no box is judged.
constexpr double contrastWithoutBoxes = 21;
// A box that cannot be sampled reads as 1, no contrast; one with fewer than four samples is given
// 4.5 instead.
constexpr double contrastOfEmptyPicture = 1;
constexpr double contrastOfTinyBox = 4.5;
constexpr std::size_t fewestContrastSamples = 4;
// Contrast sampling reads about this many columns and rows of a box, whatever its size.
constexpr std::int64_t sampledColumns = 28;
constexpr std::int64_t sampledRows = 14;

// The contrast and clutter limits auditPNG and the self test use.
constexpr double selfTestContrast = 2.6;
constexpr double selfTestClutter = 0.16;

// Premultiplied RGBA bytes of the frame with its size, four bytes per pixel, rows top first.
struct Pixels {
    std::vector<std::uint8_t> bytes;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// Truncation toward zero, kept within a range whose conversion is defined.
std::int64_t truncated(double value)
{
    // E.g. truncated(-3.7) is -3 and truncated(5e15) is 1e12.
    constexpr double farBeyondAnyPicture = 1e12;
    return static_cast<std::int64_t>(
        std::trunc(std::clamp(value, -farBeyondAnyPicture, farBeyondAnyPicture)));
}

// The bright-to-dark ratio of a box's 8th and 92nd luma percentiles, from a grid of samples.
double estimatedContrast(const Pixels& pixels, const TeskDeepOCRBoxV1310& box)
{
    const std::int64_t width = pixels.width;
    const std::int64_t height = pixels.height;
    // A box without a finite position has no pixels to sample either.
    const bool finite = std::isfinite(box.x) && std::isfinite(box.y) && std::isfinite(box.width) &&
                        std::isfinite(box.height);
    if (width == 0 || height == 0 || !finite) {
        return contrastOfEmptyPicture;
    }
    // Rows count down from the top, so the box's upper edge y + height gives the first row. Each
    // side keeps at least one pixel: right is at least left + 1 and bottom at least top + 1.
    const std::int64_t left = std::clamp<std::int64_t>(truncated(box.x * width), 0, width - 1);
    const std::int64_t right =
        std::max(std::min(width, truncated((box.x + box.width) * width)), left + 1);
    const std::int64_t top =
        std::clamp<std::int64_t>(truncated((1 - (box.y + box.height)) * height), 0, height - 1);
    const std::int64_t bottom =
        std::max(std::min(height, truncated((1 - box.y) * height)), top + 1);
    // E.g. a 0.1 × 0.05 box on a 960 × 320 frame covers 96 columns and 16 rows; the strides are 96
    // / 28 = 3 and 16 / 14 = 1, giving 32 × 16 = 512 samples.
    const std::int64_t columnStride =
        right - left < sampledColumns ? 1 : (right - left) / sampledColumns;
    const std::int64_t rowStride = bottom - top < sampledRows ? 1 : (bottom - top) / sampledRows;

    std::vector<double> samples;
    for (std::int64_t y = top; y < bottom; y += rowStride) {
        for (std::int64_t x = left; x < right; x += columnStride) {
            // Luma weights applied to the encoded bytes; premultiplication makes transparent
            // pixels count as black.
            const std::uint8_t* rgba = &pixels.bytes[static_cast<std::size_t>((y * width + x) * 4)];
            samples.push_back(0.2126 * rgba[0] / 255 + 0.7152 * rgba[1] / 255 +
                              0.0722 * rgba[2] / 255);
        }
    }
    if (samples.size() < fewestContrastSamples) {
        return contrastOfTinyBox;
    }
    std::sort(samples.begin(), samples.end());
    // For 512 samples, last is 511, the dark index trunc(40.88) = 40 and the bright one
    // trunc(470.12) = 470. The 0.05 offsets bound the ratio from 1 to 21: white over black gives
    // 1.05 / 0.05 = 21.
    const auto last = static_cast<double>(samples.size() - 1);
    const double dark = samples[static_cast<std::size_t>(std::max(0.0, std::trunc(last * 0.08)))];
    const double bright =
        samples[static_cast<std::size_t>(std::min(last, std::trunc(last * 0.92)))];
    return (bright + 0.05) / (dark + 0.05);
}

// Length of the box's span inside [left, right]; negative when they do not meet, which callers
// clamp to 0.
double overlapWidth(const TeskDeepOCRBoxV1310& box, double left, double right)
{
    return std::min(box.x + box.width, right) - std::max(box.x, left);
}

double overlapHeight(const TeskDeepOCRBoxV1310& box, double bottom, double top)
{
    return std::min(box.y + box.height, top) - std::max(box.y, bottom);
}

// Counts each unordered pair once. E.g. two 0.1 × 0.05 boxes overlapping by 0.01 × 0.05:
// intersection 0.0005, union 0.0095, ratio about 0.053, one pair. The union floor keeps two
// zero-area boxes from dividing by zero.
std::int64_t countOverlapPairs(const std::vector<TeskDeepOCRBoxV1310>& boxes)
{
    std::int64_t pairs = 0;
    for (std::size_t first = 0; first < boxes.size(); ++first) {
        for (std::size_t second = first + 1; second < boxes.size(); ++second) {
            const TeskDeepOCRBoxV1310& a = boxes[first];
            const TeskDeepOCRBoxV1310& b = boxes[second];
            const double intersection = std::max(0.0, overlapWidth(a, b.x, b.x + b.width)) *
                                        std::max(0.0, overlapHeight(a, b.y, b.y + b.height));
            const double unionArea = a.width * a.height + b.width * b.height - intersection;
            if (intersection / std::max(unionArea, emptyUnion) > overlapLimit) {
                ++pairs;
            }
        }
    }
    return pairs;
}

std::vector<std::string> jargonLeaks(const std::vector<TeskDeepOCRBoxV1310>& boxes)
{
    std::vector<std::string> leaks;
    for (const TeskDeepOCRBoxV1310& box : boxes) {
        const std::string upper = RealismQAText::upperCased(box.text);
        for (const std::string_view term : expandedForbiddenConsumerTerms) {
            const bool matches = term == "NAN" ? RealismQAText::containsWord(upper, term)
                                               : upper.find(term) != std::string::npos;
            if (matches) {
                leaks.push_back(std::string(term) + " in '" + box.text + "'");
            }
        }
    }
    return leaks;
}

// The letter or digit the recogniser's usual confusions of HUD type stand for: a zero for an
// O, a five for an S, a one for an I or an L, and the like.
char32_t lookAlikeClass(char32_t letter)
{
    // Folds each look-alike group onto one letter so both texts compare equal after the fold:
    // "TILT" and "T1LT" both become "TIIT".
    switch (letter) {
    case U'0':
    case U'D':
    case U'Q':
        return U'O';
    case U'1':
    case U'L':
        return U'I';
    case U'5':
        return U'S';
    case U'2':
        return U'Z';
    case U'8':
        return U'B';
    case U'6':
        return U'G';
    default:
        return letter;
    }
}

// The upper-cased letters and digits of a text, each as its look-alike class.
std::u32string comparableLetters(std::string_view text)
{
    std::u32string letters = RealismQAText::upperCasedLettersAndDigits(text);
    std::transform(letters.begin(), letters.end(), letters.begin(), lookAlikeClass);
    return letters;
}

// The fewest edits that turn `wanted` into some run of `read` (approximate substring match).
std::size_t editsToNearestRun(const std::u32string& wanted, const std::u32string& read)
{
    // Row 0 is all zeros, so the match may start anywhere in read, and taking the minimum of the
    // last row lets it end anywhere. E.g. "TILT" read as "Titt" folds to "TIIT" against "TITT":
    // one substitution. With an empty wanted no row runs and the result is 0.
    std::vector<std::size_t> previous(read.size() + 1, 0);
    std::vector<std::size_t> current(read.size() + 1, 0);
    for (std::size_t row = 1; row <= wanted.size(); ++row) {
        current[0] = row;
        for (std::size_t column = 1; column <= read.size(); ++column) {
            const std::size_t substitution =
                previous[column - 1] + (wanted[row - 1] == read[column - 1] ? 0 : 1);
            current[column] =
                std::min({substitution, previous[column] + 1, current[column - 1] + 1});
        }
        std::swap(previous, current);
    }
    return *std::min_element(previous.begin(), previous.end());
}

// Up to one edit in this many letters is the recogniser's own error (it reads "Tilt" as
// "Titt" and drops a short word's last letters on a busy ground), not a missing line.
constexpr std::size_t lettersPerAllowedEdit = 2;

// At most one edit per two letters: "TIIT" against "TITT" costs 1, and 1 × 2 ≤ 4 finds it. An
// empty wanted is never found.
bool foundWithin(const std::u32string& wanted, const std::u32string& read)
{
    return !wanted.empty() &&
           editsToNearestRun(wanted, read) * lettersPerAllowedEdit <= wanted.size();
}

// Whether two readings hold the same text, the shorter as a part of the longer: a line split
// into pieces, or one line read twice.
bool oneReadingHoldsTheOther(const std::u32string& first, const std::u32string& second)
{
    // A letter or two alone is found in almost any line.
    constexpr std::size_t fewestLetters = 3;
    // On equal lengths the first counts as the shorter.
    const bool firstShorter = first.size() <= second.size();
    const std::u32string& shorter = firstShorter ? first : second;
    const std::u32string& longer = firstShorter ? second : first;
    return shorter.size() >= fewestLetters && foundWithin(shorter, longer);
}

// The recogniser reads an ellipsis as itself or as dots.
bool showsEllipsis(std::string_view text)
{
    return text.find("\xE2\x80\xA6") != std::string_view::npos ||
           text.find("..") != std::string_view::npos;
}

double intersectionArea(const TeskDeepOCRBoxV1310& first, const TeskDeepOCRBoxV1310& second)
{
    return std::max(0.0, overlapWidth(first, second.x, second.x + second.width)) *
           std::max(0.0, overlapHeight(first, second.y, second.y + second.height));
}

// Strict inequalities: a line and a box that only touch along an edge do not intersect.
bool intersects(const DrawnTextLine& line, const TeskDeepOCRBoxV1310& box)
{
    return std::max(line.x, box.x) < std::min(line.x + line.width, box.x + box.width) &&
           std::max(line.y, box.y) < std::min(line.y + line.height, box.y + box.height);
}

// A box reads a line when they overlap and the folded letters of one hold the other's.
bool readsTheLine(const TeskDeepOCRBoxV1310& box, const DrawnTextLine& line)
{
    return intersects(line, box) &&
           oneReadingHoldsTheOther(comparableLetters(line.text), comparableLetters(box.text));
}

// A box the recogniser drew around a drawn line and what lay beside it (a symbol, a panel's
// edge, the line below) is cut back to the lines whose text it holds, so that the rules judge
// where the text is.
void fitToTheLinesItReads(TeskDeepOCRBoxV1310& box, const std::vector<DrawnTextLine>& lines)
{
    // Starts from an empty extent, (1, 1) to (0, 0), grown to the union of the lines the box
    // reads.
    double left = 1;
    double bottom = 1;
    double right = 0;
    double top = 0;
    bool readsALine = false;
    for (const DrawnTextLine& line : lines) {
        if (readsTheLine(box, line)) {
            left = std::min(left, line.x);
            bottom = std::min(bottom, line.y);
            right = std::max(right, line.x + line.width);
            top = std::max(top, line.y + line.height);
            readsALine = true;
        }
    }
    // The fitted box is the box's intersection with that union, so it only shrinks: a box from x
    // 0.1 to 0.5 reading one line from 0.12 to 0.4 becomes 0.12 to 0.4. With no line read, or an
    // empty intersection, the box stays as it was.
    const double fittedLeft = std::max(box.x, left);
    const double fittedBottom = std::max(box.y, bottom);
    const double fittedRight = std::min(box.x + box.width, right);
    const double fittedTop = std::min(box.y + box.height, top);
    if (readsALine && fittedRight > fittedLeft && fittedTop > fittedBottom) {
        box.x = fittedLeft;
        box.y = fittedBottom;
        box.width = fittedRight - fittedLeft;
        box.height = fittedTop - fittedBottom;
    }
}

bool framesIntersect(const DrawnTextLine& first, const DrawnTextLine& second)
{
    return std::max(first.x, second.x) < std::min(first.x + first.width, second.x + second.width) &&
           std::max(first.y, second.y) < std::min(first.y + first.height, second.y + second.height);
}

// Whether no other line of the layer is drawn over the line.
bool drawnAlone(const DrawnTextLine& line, const std::vector<DrawnTextLine>& lines)
{
    // Compares addresses so the line does not count itself.
    return std::none_of(lines.begin(), lines.end(), [&](const DrawnTextLine& other) {
        return &other != &line && framesIntersect(line, other);
    });
}

// Whether both boxes read one and the same drawn line, one that no other line is drawn over.
bool readTheSameLine(const TeskDeepOCRBoxV1310& first, const TeskDeepOCRBoxV1310& second,
                     const std::vector<DrawnTextLine>& lines)
{
    return std::any_of(lines.begin(), lines.end(), [&](const DrawnTextLine& line) {
        return drawnAlone(line, lines) && readsTheLine(first, line) && readsTheLine(second, line);
    });
}

// One drawn line read twice, by the recogniser's two readings or as a whole and as a part: of
// two boxes that mostly overlap, hold the same text and read the same drawn line, the one
// with fewer letters goes and the other grows to cover both. Two lines the layout drew over
// each other are two lines, and stay an overlapping pair.
std::vector<TeskDeepOCRBoxV1310> withoutRepeatedReadings(std::vector<TeskDeepOCRBoxV1310> boxes,
                                                         const std::vector<DrawnTextLine>& lines)
{
    // Boxes overlapping by at least half the smaller one's area count as mostly overlapping.
    constexpr double mostly = 0.5;
    std::vector<bool> repeated(boxes.size(), false);
    for (std::size_t first = 0; first < boxes.size(); ++first) {
        // Once first has been merged away its inner loop stops; a second already merged away is
        // skipped.
        for (std::size_t second = first + 1; second < boxes.size() && !repeated[first]; ++second) {
            TeskDeepOCRBoxV1310& a = boxes[first];
            TeskDeepOCRBoxV1310& b = boxes[second];
            const double smaller = std::min(a.width * a.height, b.width * b.height);
            const std::u32string lettersOfA = comparableLetters(a.text);
            const std::u32string lettersOfB = comparableLetters(b.text);
            if (repeated[second] || intersectionArea(a, b) < mostly * smaller ||
                !oneReadingHoldsTheOther(lettersOfA, lettersOfB) || !readTheSameLine(a, b, lines)) {
                continue;
            }
            // More letters wins, and on a tie the earlier box stays. The kept box grows to the
            // bounding box of both, so later pairs see the merged box.
            const bool keepA = lettersOfA.size() >= lettersOfB.size();
            TeskDeepOCRBoxV1310& kept = keepA ? a : b;
            const TeskDeepOCRBoxV1310& gone = keepA ? b : a;
            const double right = std::max(kept.x + kept.width, gone.x + gone.width);
            const double top = std::max(kept.y + kept.height, gone.y + gone.height);
            kept.x = std::min(kept.x, gone.x);
            kept.y = std::min(kept.y, gone.y);
            kept.width = right - kept.x;
            kept.height = top - kept.y;
            repeated[keepA ? second : first] = true;
        }
    }
    // Survivors keep their original order.
    std::vector<TeskDeepOCRBoxV1310> kept;
    for (std::size_t index = 0; index < boxes.size(); ++index) {
        if (!repeated[index]) {
            kept.push_back(std::move(boxes[index]));
        }
    }
    return kept;
}

// Allowed world-edge signs waive only the safe-area and contrast counts. The clutter rule fails
// only above the limit, so a fraction equal to it passes.
bool passesTheRules(const TeskDeepVisionOCRReportV1310& report,
                    DiegeticWorldEdgeSigns allowDiegeticWorldEdgeSigns,
                    double maxCentralClutterFraction)
{
    const bool edgesAndContrastHold =
        allowDiegeticWorldEdgeSigns == DiegeticWorldEdgeSigns::allowed ||
        (report.safeAreaViolations == 0 && report.lowContrastBoxes == 0);
    return report.overlapPairs == 0 && edgesAndContrastHold &&
           !(report.centralViewportClutterFraction > maxCentralClutterFraction) &&
           report.forbiddenJargonLeaks.empty() && report.unreadDrawnLines.empty();
}

// The recogniser's reading of the frame around one drawn line alone, enlarged: in the whole
// frame it misses or garbles short labels beside differently coloured ones (a highlighted
// pill), which read cleanly on their own. The boxes are in the frame's coordinates.
std::vector<TeskDeepOCRBoxV1310> closerReading(const platform::image::RGBA8Image& frame,
                                               const DrawnTextLine& line)
{
    constexpr std::uint32_t enlargement = 2;
    const double frameWidth = frame.width;
    const double frameHeight = frame.height;
    // Half a line's height of the ground around it, which the recogniser needs to find it.
    const double margin = line.height * frameHeight / 2;
    const auto clampedTo = [](double value, double size) {
        return static_cast<std::uint32_t>(std::clamp(value, 0.0, size));
    };
    // E.g. a line at x 0.1, 0.2 wide and 0.1 high on a 960 × 320 frame: margin 16 px, columns
    // floor(96 − 16) = 80 to ceil(288 + 16) = 304. Values are clamped to the frame before the
    // unsigned conversion.
    const std::uint32_t left = clampedTo(std::floor(line.x * frameWidth - margin), frameWidth);
    const std::uint32_t right =
        clampedTo(std::ceil((line.x + line.width) * frameWidth + margin), frameWidth);
    const std::uint32_t top =
        clampedTo(std::floor((1 - line.y - line.height) * frameHeight - margin), frameHeight);
    const std::uint32_t bottom =
        clampedTo(std::ceil((1 - line.y) * frameHeight + margin), frameHeight);
    // A line wholly outside the frame leaves an empty crop and no boxes.
    if (right <= left || bottom <= top) {
        return {};
    }
    platform::image::RGBA8Image crop{right - left, bottom - top, {}};
    crop.pixels.reserve(std::size_t{crop.width} * crop.height * 4);
    // Copies the crop row by row from the frame's top-first rows.
    for (std::uint32_t row = top; row < bottom; ++row) {
        const auto rowStart =
            frame.pixels.begin() +
            static_cast<std::ptrdiff_t>((std::size_t{row} * frame.width + left) * 4);
        crop.pixels.insert(crop.pixels.end(), rowStart,
                           rowStart + static_cast<std::ptrdiff_t>(crop.width * 4));
    }
    // Each side of the crop is doubled before reading.
    const platform::image::RGBA8Image enlarged = platform::image::premultipliedScaledToFill(
        crop, crop.width * enlargement, crop.height * enlargement);
    std::vector<TeskDeepOCRBoxV1310> boxes;
    for (const platform::vision::RecognizedText& read : platform::vision::recognizeText(enlarged)) {
        // The reading's shares of the enlarged crop are the same shares of the crop: its bottom
        // edge lies (1 − y) × crop height rows below the crop's top, and adding top gives the
        // frame row, turned back into a share measured from the bottom.
        const double cropBottomRow = (1 - read.y) * crop.height;
        boxes.push_back({
            .text = read.text,
            .x = (left + read.x * crop.width) / frameWidth,
            .y = 1 - (top + cropBottomRow) / frameHeight,
            .width = read.width * crop.width / frameWidth,
            .height = read.height * crop.height / frameHeight,
        });
    }
    return boxes;
}

// The report returned when the self-test canvas cannot be made; its minimum contrast is 1.
TeskDeepVisionOCRReportV1310 failedSelfTestReport()
{
    TeskDeepVisionOCRReportV1310 report;
    report.imageName = "trap";
    report.minContrastRatio = 1;
    return report;
}

} // namespace

// Each drawn line with letters or digits must be found, within one edit per two letters, in the
// folded readings of every box it intersects, joined in box order with a space after each. A line
// is also unread when a box holding its text shows an ellipsis the line itself lacks, or when its
// layout was squeezed.
std::vector<std::string> unreadDrawnLines(const std::vector<DrawnTextLine>& lines,
                                          const std::vector<TeskDeepOCRBoxV1310>& boxes)
{
    std::vector<std::string> unread;
    for (const DrawnTextLine& line : lines) {
        const std::u32string wanted = comparableLetters(line.text);
        if (wanted.empty()) {
            continue;
        }
        // The boxes over the line in reading order: a line may come back in pieces.
        std::u32string read;
        bool cutInReading = false;
        for (const TeskDeepOCRBoxV1310& box : boxes) {
            if (!intersects(line, box)) {
                continue;
            }
            const std::u32string letters = comparableLetters(box.text);
            read += letters;
            read.push_back(U' ');
            // Dots of a neighbouring line's own text, or of the line itself, are no cut.
            cutInReading = cutInReading || (showsEllipsis(box.text) && !showsEllipsis(line.text) &&
                                            oneReadingHoldsTheOther(wanted, letters));
        }
        if (!foundWithin(wanted, read) || cutInReading || line.fit == DrawnTextFit::squeezed) {
            unread.push_back(line.text);
        }
    }
    return unread;
}

namespace {

// Whether a drawn line the frame's reading missed is read once more on its own.
enum class LineRereading { none, closer };

TeskDeepVisionOCRReportV1310
auditReadText(const platform::image::RGBA8Image& cgImage,
              const std::vector<platform::vision::RecognizedText>& recognized,
              const std::string& imageName, ConsumerCopyCleanliness enforceConsumerCopyCleanliness,
              double minRequiredContrast, double maxCentralClutterFraction,
              DiegeticWorldEdgeSigns allowDiegeticWorldEdgeSigns, const DrawnTextLayer* drawnText,
              LineRereading rereading)
{
    // Contrast is sampled from the frame's premultiplied bytes.
    const Pixels pixels{RealismQAPixels::premultipliedRGBA(cgImage), cgImage.width, cgImage.height};
    // Every box, and of them those the rules judge: all without a layer, else the drawn ones,
    // each line once.
    std::vector<TeskDeepOCRBoxV1310> boxes;
    std::vector<TeskDeepOCRBoxV1310> judged;
    std::vector<std::string> inWorld;
    for (const platform::vision::RecognizedText& line : recognized) {
        // Contrast starts at 1 and the zone flag false; both are set only for judged boxes.
        TeskDeepOCRBoxV1310 box{line.text, line.x, line.y, line.width, line.height, 1, false};
        if (drawnText != nullptr) {
            // Fitting comes before the coverage test, so coverage is measured over the cut-back
            // box.
            fitToTheLinesItReads(box, drawnText->lines);
        }
        // Without a layer every box is judged; with one, a box is drawn when the layer's mean
        // coverage over it reaches drawnLayerCoverage, and the others are kept as in-world text.
        const bool drawn =
            drawnText == nullptr ||
            drawnText->coverageOf(box.x, box.y, box.width, box.height) >= drawnLayerCoverage;
        if (drawn) {
            judged.push_back(box);
        } else {
            inWorld.push_back(box.text);
        }
        boxes.push_back(std::move(box));
    }
    if (drawnText != nullptr) {
        // Merging touches judged boxes only; boxes, which feeds the reported strings, jargon and
        // unread lines, keeps every reading.
        judged = withoutRepeatedReadings(std::move(judged), drawnText->lines);
    }
    for (TeskDeepOCRBoxV1310& box : judged) {
        box.estimatedContrastRatio = estimatedContrast(pixels, box);
        box.overlapsCentralPlayZone = std::max(box.x, centralPlayZone.left) <
                                          std::min(box.x + box.width, centralPlayZone.right) &&
                                      std::max(box.y, centralPlayZone.bottom) <
                                          std::min(box.y + box.height, centralPlayZone.top);
    }

    TeskDeepVisionOCRReportV1310 report;
    report.imageName = imageName;
    // recognizedCount counts every reading, judged or not.
    report.recognizedCount = static_cast<std::int64_t>(boxes.size());
    report.overlapPairs = countOverlapPairs(judged);
    double clutteredArea = 0;
    for (const TeskDeepOCRBoxV1310& box : judged) {
        if (box.x < safeArea.left || box.x + box.width > safeArea.right ||
            box.y < safeArea.bottom || box.y + box.height > safeArea.top) {
            ++report.safeAreaViolations;
        }
        if (box.estimatedContrastRatio < minRequiredContrast) {
            ++report.lowContrastBoxes;
        }
        report.minContrastRatio = std::min(report.minContrastRatio, box.estimatedContrastRatio);
        if (box.overlapsCentralPlayZone) {
            // Each box's part inside the zone is added on its own, so the sum can exceed the
            // zone's area; the later min with 1 caps the fraction. One 0.2 × 0.1 box inside the
            // zone gives 0.02 / 0.2112 ≈ 0.095.
            clutteredArea +=
                std::max(0.0, overlapWidth(box, centralPlayZone.left, centralPlayZone.right)) *
                std::max(0.0, overlapHeight(box, centralPlayZone.bottom, centralPlayZone.top));
        }
    }
    for (const TeskDeepOCRBoxV1310& box : boxes) {
        report.recognizedStrings.push_back(box.text);
    }
    // With no judged box the minimum becomes 21, whatever the loop left.
    if (judged.empty()) {
        report.minContrastRatio = contrastWithoutBoxes;
    }
    report.centralViewportClutterFraction = std::min(clutteredArea / centralPlayZone.area(), 1.0);
    // Jargon is looked for in every reading, in-world text included.
    if (enforceConsumerCopyCleanliness == ConsumerCopyCleanliness::enforced) {
        report.forbiddenJargonLeaks = jargonLeaks(boxes);
    }
    if (drawnText != nullptr) {
        report.inWorldStrings = std::move(inWorld);
        // Each line is checked on its own against all readings, so one line's closer reading
        // cannot change another line's result.
        for (const DrawnTextLine& line : drawnText->lines) {
            std::vector<std::string> unread = unreadDrawnLines({line}, boxes);
            // A line laid out too narrow, or drawn over by another, stays unread whatever a
            // reading of it alone would find.
            if (!unread.empty() && rereading == LineRereading::closer &&
                line.fit == DrawnTextFit::whole && drawnAlone(line, drawnText->lines)) {
                // The closer reading replaces the frame's reading for this line only; if it finds
                // the line, the line no longer counts as unread.
                unread = unreadDrawnLines({line}, closerReading(cgImage, line));
            }
            report.unreadDrawnLines.insert(report.unreadDrawnLines.end(), unread.begin(),
                                           unread.end());
        }
    }
    report.passed = passesTheRules(report, allowDiegeticWorldEdgeSigns, maxCentralClutterFraction);
    return report;
}

} // namespace

// Readings from the caller are audited without any closer rereading.
TeskDeepVisionOCRReportV1310 auditRecognizedText(
    const platform::image::RGBA8Image& cgImage,
    const std::vector<platform::vision::RecognizedText>& recognized, const std::string& imageName,
    ConsumerCopyCleanliness enforceConsumerCopyCleanliness, double minRequiredContrast,
    double maxCentralClutterFraction, DiegeticWorldEdgeSigns allowDiegeticWorldEdgeSigns,
    const DrawnTextLayer* drawnText)
{
    return auditReadText(cgImage, recognized, imageName, enforceConsumerCopyCleanliness,
                         minRequiredContrast, maxCentralClutterFraction,
                         allowDiegeticWorldEdgeSigns, drawnText, LineRereading::none);
}

TeskDeepVisionOCRReportV1310
auditImage(const platform::image::RGBA8Image& cgImage, const std::string& imageName,
           ConsumerCopyCleanliness enforceConsumerCopyCleanliness, double minRequiredContrast,
           double maxCentralClutterFraction, DiegeticWorldEdgeSigns allowDiegeticWorldEdgeSigns,
           const DrawnTextLayer* drawnText)
{
    // An empty accurate reading is retried at the fast level with a smallest text height of 2% of
    // the picture's height.
    std::vector<platform::vision::RecognizedText> recognized = platform::vision::recognizeText(
        cgImage, {.level = platform::vision::RecognitionLevel::accurate});
    if (recognized.empty()) {
        recognized = platform::vision::recognizeText(
            cgImage, {.level = platform::vision::RecognitionLevel::fast,
                      .minimumTextHeight = fallbackMinimumTextHeight});
    }
    return auditReadText(cgImage, recognized, imageName, enforceConsumerCopyCleanliness,
                         minRequiredContrast, maxCentralClutterFraction,
                         allowDiegeticWorldEdgeSigns, drawnText, LineRereading::closer);
}

// Returns nullopt only when readPNG gives no image; the report is named after the file's name and
// uses the self-test limits 2.6 and 0.16.
std::optional<TeskDeepVisionOCRReportV1310>
auditPNG(const std::filesystem::path& at, ConsumerCopyCleanliness enforceConsumerCopyCleanliness,
         DiegeticWorldEdgeSigns allowDiegeticWorldEdgeSigns)
{
    const std::optional<platform::image::RGBA8Image> image = platform::image::readPNG(at);
    if (!image) {
        return std::nullopt;
    }
    return auditImage(*image, at.filename().string(), enforceConsumerCopyCleanliness,
                      selfTestContrast, selfTestClutter, allowDiegeticWorldEdgeSigns);
}

OCRSelfTestResult runSelfTestTrapCheck()
{
    constexpr std::uint32_t width = 960;
    constexpr std::uint32_t height = 320;
    platform::draw::Canvas canvas(width, height);
    if (!canvas.isValid()) {
        return {false, failedSelfTestReport()};
    }
    canvas.fill({0.08, 0.09, 0.12, 1});
    const platform::draw::Font font{"Sans", platform::draw::FontWeight::bold, 40};
    // Baselines 200 and 80 above the bottom edge.
    canvas.fillText("INTERNAL METAL 4 DEBUG TODO", font, {1, 1, 1, 1}, {40, height - 200.0});
    canvas.fillText("LOW CONTRAST HUD", font, {0.18, 0.19, 0.22, 1}, {40, height - 80.0});
    OCRSelfTestResult result;
    result.report = auditImage(canvas.toRGBA8Image(), "synthetic_v1310_ocr_trap",
                               ConsumerCopyCleanliness::enforced, selfTestContrast, selfTestClutter,
                               DiegeticWorldEdgeSigns::notAllowed);
    result.caughtDefects = !result.report.passed && !result.report.forbiddenJargonLeaks.empty();
    return result;
}

} // namespace TeskDeepVisionOCRRealismCriticV1310

// The layer holds one coverage byte per pixel, width × height of them.
bool DrawnTextLayer::isValid() const
{
    return width > 0 && height > 0 && coverage.size() == std::size_t{width} * height;
}

// Mean coverage over the box's pixels as a share of 255, from 0 to 1. On a 100 × 40 layer, a box
// at x 0.25, y 0.5, 0.5 wide and 0.25 high reads columns 25 to 74 and rows 10 to 19 from the top.
// Non-finite input or an invalid layer gives 0.
double DrawnTextLayer::coverageOf(double x, double y, double boxWidth, double boxHeight) const
{
    if (!isValid() || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(boxWidth) ||
        !std::isfinite(boxHeight)) {
        return 0;
    }
    const auto column = [&](double share) {
        return std::clamp<std::int64_t>(
            TeskDeepVisionOCRRealismCriticV1310::truncated(share * width), 0, width);
    };
    const auto row = [&](double share) {
        return std::clamp<std::int64_t>(
            TeskDeepVisionOCRRealismCriticV1310::truncated((1 - share) * height), 0, height);
    };
    const std::int64_t left = column(x);
    const std::int64_t right = std::max(column(x + boxWidth), left + 1);
    const std::int64_t top = row(y + boxHeight);
    const std::int64_t bottom = std::max(row(y), top + 1);
    // After the clamps left and top are at most width and height; a box starting at the right or
    // bottom edge leaves no pixel to read.
    if (left >= width || top >= height) {
        return 0;
    }
    double sum = 0;
    std::int64_t count = 0;
    for (std::int64_t pixelRow = top; pixelRow < std::min<std::int64_t>(bottom, height);
         ++pixelRow) {
        const std::uint8_t* line = coverage.data() + static_cast<std::size_t>(pixelRow) * width;
        for (std::int64_t pixel = left; pixel < std::min<std::int64_t>(right, width); ++pixel) {
            sum += line[pixel];
            ++count;
        }
    }
    return count == 0 ? 0 : sum / (255.0 * static_cast<double>(count));
}

// Keys match the ones ocrReportFromJSON requires, every one of them.
platform::json::Value toJSON(const TeskDeepVisionOCRReportV1310& report)
{
    return {
        {"imageName", report.imageName},
        {"recognizedCount", report.recognizedCount},
        {"overlapPairs", report.overlapPairs},
        {"safeAreaViolations", report.safeAreaViolations},
        {"lowContrastBoxes", report.lowContrastBoxes},
        {"minContrastRatio", report.minContrastRatio},
        {"centralViewportClutterFraction", report.centralViewportClutterFraction},
        {"forbiddenJargonLeaks", RealismQAJSON::strings(report.forbiddenJargonLeaks)},
        {"recognizedStrings", RealismQAJSON::strings(report.recognizedStrings)},
        {"inWorldStrings", RealismQAJSON::strings(report.inWorldStrings)},
        {"unreadDrawnLines", RealismQAJSON::strings(report.unreadDrawnLines)},
        {"passed", report.passed},
    };
}

TeskDeepVisionOCRReportV1310 ocrReportFromJSON(const platform::json::Value& value)
{
    namespace json = platform::json;
    return {
        .imageName = json::require<std::string>(value, "imageName"),
        .recognizedCount = json::require<std::int64_t>(value, "recognizedCount"),
        .overlapPairs = json::require<std::int64_t>(value, "overlapPairs"),
        .safeAreaViolations = json::require<std::int64_t>(value, "safeAreaViolations"),
        .lowContrastBoxes = json::require<std::int64_t>(value, "lowContrastBoxes"),
        .minContrastRatio = json::require<double>(value, "minContrastRatio"),
        .centralViewportClutterFraction =
            json::require<double>(value, "centralViewportClutterFraction"),
        .forbiddenJargonLeaks = RealismQAJSON::requireStrings(value, "forbiddenJargonLeaks"),
        .recognizedStrings = RealismQAJSON::requireStrings(value, "recognizedStrings"),
        .inWorldStrings = RealismQAJSON::requireStrings(value, "inWorldStrings"),
        .unreadDrawnLines = RealismQAJSON::requireStrings(value, "unreadDrawnLines"),
        .passed = json::require<bool>(value, "passed"),
    };
}
