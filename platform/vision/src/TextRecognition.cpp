#include "platform/vision/TextRecognition.h"

#include "VisionModuleTable.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/publictypes.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace platform::vision {

namespace {

// Debian's packages; together they read the HUD in every language the game speaks.
constexpr const char* allLanguages = "eng+spa+por+hin";
constexpr const char* fallbackLanguage = "eng";

// Below this mean word confidence (Tesseract's 0 to 100) a line is mostly texture that the
// engine took for letters: rendered wood, cloth and dice faces.
constexpr float minimumLineConfidence = 60;
// Lines found in both readings of the accurate level are the same line when their boxes
// overlap this much.
constexpr double duplicateLineOverlap = 0.5;
// The stretched reading maps the background level to black and this many grey levels above
// it to white, which lifts dark grey lettering on a dark ground into plain view.
constexpr int stretchedGreyLevels = 40;
// What the engine assumes of a frame with no resolution of its own; it also keeps the engine
// from printing its guess.
constexpr int assumedPixelsPerInch = 96;

// The stop token of the innermost TextRecognitionStopScope on this thread, if any.
thread_local const std::stop_token* currentStopToken = nullptr;

bool stopRequested()
{
    return currentStopToken != nullptr && currentStopToken->stop_requested();
}

void throwIfStopRequested()
{
    if (stopRequested()) {
        throw TextRecognitionStopped();
    }
}

// Tesseract asks this between words; true abandons the page.
bool cancelWhenStopRequested(void*, int)
{
    return stopRequested();
}

// The engine's network layers ask OpenMP for teams of up to ten threads each. On a machine
// that is also rendering (software Vulkan keeps every core busy) those teams spin against the
// renderer, and one reading took many minutes instead of seconds. No active parallel level on
// the reading thread keeps every region on that thread alone; other threads keep their own
// setting. The call is looked up at run time because the engine may be built without OpenMP.
void readOnThisThreadAlone()
{
    thread_local bool bounded = false;
    if (bounded) {
        return;
    }
    bounded = true;
    using SetMaxActiveLevels = void (*)(int);
    if (void* symbol = ::dlsym(RTLD_DEFAULT, "omp_set_max_active_levels")) {
        reinterpret_cast<SetMaxActiveLevels>(symbol)(0);
    }
}

// The image library reports clipped boxes and similar trifles of the engine's own layout on
// standard error; none of them tells the user anything.
void discardImageLibraryMessage(const char*) {}

void silenceImageLibrary()
{
    static std::once_flag silenced;
    std::call_once(silenced, [] {
        setMsgSeverity(L_SEVERITY_NONE);
        leptSetStderrHandler(discardImageLibraryMessage);
    });
}

struct PixelBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct Line {
    std::string text;
    PixelBox box;
    float confidence = 0;
};

// One Tesseract engine with the language data loaded, its own messages sent nowhere and no
// dictionary, so that words are read as drawn rather than corrected.
class Engine {
public:
    static std::unique_ptr<Engine> make()
    {
        silenceImageLibrary();
        auto engine = std::unique_ptr<Engine>(new Engine);
        if (!engine->initialise(allLanguages) && !engine->initialise(fallbackLanguage)) {
            return nullptr;
        }
        engine->m_api.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
        return engine;
    }

    ~Engine() { m_api.End(); }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    std::vector<Line> read(const std::vector<std::uint8_t>& grey, int width, int height)
    {
        m_api.SetImage(grey.data(), width, height, 1, width);
        m_api.SetSourceResolution(assumedPixelsPerInch);
        std::vector<Line> lines;
        tesseract::ETEXT_DESC monitor;
        monitor.cancel = cancelWhenStopRequested;
        if (m_api.Recognize(&monitor) != 0 || stopRequested()) {
            m_api.Clear();
            return lines;
        }
        const std::unique_ptr<tesseract::ResultIterator> iterator(m_api.GetIterator());
        if (iterator == nullptr) {
            m_api.Clear();
            return lines;
        }
        constexpr tesseract::PageIteratorLevel level = tesseract::RIL_TEXTLINE;
        do {
            const std::unique_ptr<char[]> text(iterator->GetUTF8Text(level));
            Line line;
            if (text == nullptr || !iterator->BoundingBox(level, &line.box.left, &line.box.top,
                                                          &line.box.right, &line.box.bottom)) {
                continue;
            }
            line.text = text.get();
            line.confidence = iterator->Confidence(level);
            lines.push_back(std::move(line));
        } while (iterator->Next(level));
        m_api.Clear();
        return lines;
    }

private:
    Engine() = default;

    bool initialise(const char* languages)
    {
        // Set before the data loads, so that not even the loading says anything.
        const std::vector<std::string> names{"debug_file", "load_system_dawg", "load_freq_dawg",
                                             "user_words_suffix", "user_patterns_suffix"};
        const std::vector<std::string> values{"/dev/null", "0", "0", "", ""};
        return m_api.Init(nullptr, languages, tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values,
                          false) == 0;
    }

    tesseract::TessBaseAPI m_api;
};

// One engine per thread, made on the thread's first call; a machine without the data is
// asked once per thread, not once per picture.
Engine* threadEngine()
{
    thread_local std::optional<std::unique_ptr<Engine>> engine;
    if (!engine.has_value()) {
        engine = Engine::make();
    }
    return engine->get();
}

// Rec. 709 luma of the stored values, the colour premultiplied by alpha so that transparent
// pixels read as black, as they do when the picture is drawn into a bitmap.
std::vector<std::uint8_t> lumaOf(const platform::image::RGBA8Image& image)
{
    const std::size_t pixelCount = std::size_t{image.width} * image.height;
    std::vector<std::uint8_t> grey(pixelCount);
    for (std::size_t pixel = 0; pixel < pixelCount; ++pixel) {
        const std::uint8_t* rgba = &image.pixels[pixel * 4];
        const double luma = (0.2126 * rgba[0] + 0.7152 * rgba[1] + 0.0722 * rgba[2]) * rgba[3];
        grey[pixel] = static_cast<std::uint8_t>(std::min(255.0, luma / 255.0 + 0.5));
    }
    return grey;
}

// The grey picture with its background level (the median) at black and the levels just above
// it spread over the whole range; a light background is inverted first, so that the faint
// side of it is stretched in the same way.
std::vector<std::uint8_t> stretchedFromBackground(const std::vector<std::uint8_t>& grey)
{
    std::array<std::size_t, 256> histogram{};
    for (const std::uint8_t level : grey) {
        ++histogram[level];
    }
    std::size_t seen = 0;
    int median = 0;
    while (median < 255 && seen + histogram[static_cast<std::size_t>(median)] <= grey.size() / 2) {
        seen += histogram[static_cast<std::size_t>(median)];
        ++median;
    }
    const bool inverted = median > 127;
    const int background = inverted ? 255 - median : median;
    std::vector<std::uint8_t> stretched(grey.size());
    for (std::size_t pixel = 0; pixel < grey.size(); ++pixel) {
        const int level = inverted ? 255 - grey[pixel] : grey[pixel];
        const int spread = (level - background) * 255 / stretchedGreyLevels;
        stretched[pixel] = static_cast<std::uint8_t>(std::clamp(spread, 0, 255));
    }
    return stretched;
}

double overlapOverUnion(const PixelBox& first, const PixelBox& second)
{
    const double width =
        std::max(0, std::min(first.right, second.right) - std::max(first.left, second.left));
    const double height =
        std::max(0, std::min(first.bottom, second.bottom) - std::max(first.top, second.top));
    const double intersection = width * height;
    const double areaOfFirst =
        static_cast<double>(first.right - first.left) * (first.bottom - first.top);
    const double areaOfSecond =
        static_cast<double>(second.right - second.left) * (second.bottom - second.top);
    const double unionArea = areaOfFirst + areaOfSecond - intersection;
    return unionArea > 0 ? intersection / unionArea : 0;
}

bool intersects(const PixelBox& first, const PixelBox& second)
{
    return std::max(first.left, second.left) < std::min(first.right, second.right) &&
           std::max(first.top, second.top) < std::min(first.bottom, second.bottom);
}

// Adds the lines of the stretched reading that the first one missed, and keeps the more
// confident of two readings of one line. The stretched picture also turns shading around text
// the first reading found into letter-like blobs; a line that runs into a line already found
// is such a blob, not new text.
void mergeReading(std::vector<Line>& lines, std::vector<Line> secondReading)
{
    const std::size_t firstReadingCount = lines.size();
    for (Line& candidate : secondReading) {
        const auto firstReadingEnd = lines.begin() + static_cast<std::ptrdiff_t>(firstReadingCount);
        const auto same = std::find_if(lines.begin(), firstReadingEnd, [&](const Line& line) {
            return overlapOverUnion(line.box, candidate.box) > duplicateLineOverlap;
        });
        if (same != firstReadingEnd) {
            if (candidate.confidence > same->confidence) {
                *same = std::move(candidate);
            }
            continue;
        }
        const bool runsIntoFound =
            std::any_of(lines.begin(), firstReadingEnd,
                        [&](const Line& line) { return intersects(line.box, candidate.box); });
        if (!runsIntoFound) {
            lines.push_back(std::move(candidate));
        }
    }
}

std::string withoutTrailingSpace(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// Top to bottom, then left to right, as a reader meets the lines.
void sortInReadingOrder(std::vector<Line>& lines)
{
    std::stable_sort(lines.begin(), lines.end(), [](const Line& first, const Line& second) {
        if (first.box.top != second.box.top) {
            return first.box.top < second.box.top;
        }
        return first.box.left < second.box.left;
    });
}

} // namespace

std::vector<RecognizedText> recognizeText(const platform::image::RGBA8Image& image,
                                          const TextRecognitionOptions& options)
{
    std::vector<RecognizedText> recognized;
    throwIfStopRequested();
    if (!image.isValid()) {
        return recognized;
    }
    readOnThisThreadAlone();
    Engine* engine = threadEngine();
    if (engine == nullptr) {
        return recognized;
    }
    const int width = static_cast<int>(image.width);
    const int height = static_cast<int>(image.height);
    const std::vector<std::uint8_t> grey = lumaOf(image);
    std::vector<Line> lines = engine->read(grey, width, height);
    throwIfStopRequested();
    if (options.level == RecognitionLevel::accurate) {
        mergeReading(lines, engine->read(stretchedFromBackground(grey), width, height));
        throwIfStopRequested();
    }
    sortInReadingOrder(lines);

    for (Line& line : lines) {
        std::string text = withoutTrailingSpace(std::move(line.text));
        const double boxHeight = static_cast<double>(line.box.bottom - line.box.top) / height;
        if (line.confidence < minimumLineConfidence || !holdsLetterOrDigit(text) ||
            boxHeight < options.minimumTextHeight) {
            continue;
        }
        recognized.push_back(RecognizedText{
            .text = std::move(text),
            .x = static_cast<double>(line.box.left) / width,
            .y = static_cast<double>(height - line.box.bottom) / height,
            .width = static_cast<double>(line.box.right - line.box.left) / width,
            .height = boxHeight,
            .confidence = line.confidence / 100.0,
        });
    }
    return recognized;
}

bool textRecognitionAvailable()
{
    return threadEngine() != nullptr;
}

const std::stop_token* exchangeTextRecognitionStopToken(const std::stop_token* token)
{
    return std::exchange(currentStopToken, token);
}

TextRecognitionStopScope::TextRecognitionStopScope(std::stop_token token)
    : m_outerToken(nullptr)
    , m_token(std::move(token))
{
    m_outerToken = exchangeTextRecognitionStopToken(&m_token);
}

TextRecognitionStopScope::~TextRecognitionStopScope()
{
    exchangeTextRecognitionStopToken(m_outerToken);
}

} // namespace platform::vision
