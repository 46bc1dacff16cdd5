#pragma once

// Reading the text a rendered picture shows, line by line, with Tesseract and its English,
// Spanish, Portuguese and Hindi (Devanagari) data. Every call is synchronous on the caller's
// thread; each thread keeps one engine of its own, made on its first call, so concurrent
// callers share nothing. An engine reads with its calling thread alone, never a team of
// threads of its own, so that a reading beside the renderer does not starve it. Neither the
// engine nor its image library prints anything.

#include "platform/image/RGBA8Image.h"

#include <exception>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace platform::vision {

enum class RecognitionLevel {
    // Two readings of the picture, the second on a contrast-stretched copy so that dim text on
    // a dark ground is found too; lines found by both are kept once.
    accurate,
    // One reading of the picture as it is.
    fast,
};

struct TextRecognitionOptions {
    RecognitionLevel level = RecognitionLevel::accurate;
    // Lines lower than this share of the picture's height are dropped; 0 keeps every line.
    float minimumTextHeight = 0;
};

struct RecognizedText {
    // One line of text, UTF-8, without a trailing line break.
    std::string text;
    // The line's bounding box in normalised picture coordinates, 0 to 1 on both axes: x is the
    // left edge as a share of the width, y the bottom edge as a share of the height measured
    // upwards from the bottom of the picture.
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    // The mean confidence of the line's words, 0 to 1.
    double confidence = 0;
};

// The lines of text in `image` (straight RGBA), top to bottom and left to right. Lines below
// the recognition confidence floor, and lines holding nothing but spaces and punctuation, are
// left out. Empty for an invalid image or when the language data cannot be loaded.
std::vector<RecognizedText> recognizeText(const platform::image::RGBA8Image& image,
                                          const TextRecognitionOptions& options = {});

// Whether UTF-8 `text` holds a letter or a decimal digit of any script, as Unicode classes
// its code points: the filter that tells a recognised line from dashes, quotes and symbols
// read off a textured surface. Ill-formed bytes count as neither.
bool holdsLetterOrDigit(std::string_view text);

// Whether the engine and its language data load on this machine.
bool textRecognitionAvailable();

// What recognizeText throws on a thread whose reading was asked to stop.
class TextRecognitionStopped : public std::exception {
public:
    const char* what() const noexcept override { return "Text recognition was stopped"; }
};

// While it lives, a reading on the thread that made it stops soon after `token` is asked to
// stop: the engine gives up between words and recognizeText throws TextRecognitionStopped, so
// that a long audit on a worker can be abandoned without its half-read result being used.
class TextRecognitionStopScope {
public:
    explicit TextRecognitionStopScope(std::stop_token token);
    ~TextRecognitionStopScope();
    TextRecognitionStopScope(const TextRecognitionStopScope&) = delete;
    TextRecognitionStopScope& operator=(const TextRecognitionStopScope&) = delete;

private:
    const std::stop_token* m_outerToken;
    std::stop_token m_token;
};

} // namespace platform::vision
