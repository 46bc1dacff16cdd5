#pragma once

// Texts measured as the views lay them out, with Pango: shaped by HarfBuzz, with fonts found
// through fontconfig. Tracking, in the font's units, is added between every two characters.
// Measuring happens at the identity transformation and without hinting, so a text keeps the
// width it was laid out with at every drawing scale; Canvas::drawText draws them. Any thread
// may use it: one call runs at a time.

#include "platform/draw/Canvas.h"
#include "platform/draw/Font.h"
#include "platform/draw/Geometry.h"

#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

typedef struct _PangoContext PangoContext;
typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoLayout PangoLayout;

namespace platform::draw {

class TextShaper {
public:
    static TextShaper& shared();

    // The text on one line at its full width.
    Size idealSize(std::string_view text, const Font& font, double tracking = 0);
    // The text broken into lines no wider than `width`.
    Size wrappedSize(std::string_view text, const Font& font, double width, double tracking = 0);

    // Finds and opens the faces of these fonts and shapes a sample in each, so that the first
    // texts measured in them later need not; what it measures is remembered nowhere else.
    void loadFonts(std::span<const Font> fonts);

    // For checking the installed fonts: glyphs the fonts lack, and the glyphs after shaping.
    int unknownGlyphCount(std::string_view text, const Font& font);
    int glyphCount(std::string_view text, const Font& font);

    TextShaper(const TextShaper&) = delete;
    TextShaper& operator=(const TextShaper&) = delete;

private:
    friend class Canvas;

    TextShaper();
    ~TextShaper();

    void draw(Canvas& canvas, std::string_view text, const Font& font, const Color& color,
              TextFit fit, const Rect& frame, double tracking);
    Size idealSizeHoldingLock(std::string_view text, const Font& font, double tracking);
    PangoLayout* makeLayout(PangoContext* context, std::string_view text, const Font& font,
                            double sizeFactor, double tracking) const;

    // Pango's objects are for one thread at a time.
    std::mutex m_mutex;
    PangoFontMap* m_fontMap = nullptr;
    PangoContext* m_measuringContext = nullptr;
    PangoContext* m_drawingContext = nullptr;
    using CacheKey = std::tuple<std::string, std::string, double, FontWeight, double>;
    std::map<CacheKey, Size> m_idealSizes;
};

} // namespace platform::draw
