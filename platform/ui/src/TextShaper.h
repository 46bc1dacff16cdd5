#pragma once

// Texts measured and drawn with Pango: shaped by HarfBuzz, with fonts found through
// fontconfig. Tracking, in points, is added between every two characters. Measuring happens at the
// identity transformation and without hinting, so a text keeps the width it was laid out with at
// every drawing scale.

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

#include <cairo.h>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

typedef struct _PangoContext PangoContext;
typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoLayout PangoLayout;

namespace platform::ui {

class TextShaper {
public:
    static TextShaper& shared();

    // The text on one line at its full width.
    Size idealSize(std::string_view text, const Font& font, double tracking = 0);
    // The text broken into lines no wider than `width`.
    Size wrappedSize(std::string_view text, const Font& font, double width, double tracking = 0);
    // Draws the text as `fit` lays it into `frame`.
    void draw(cairo_t* context, std::string_view text, const Font& font, Color color, TextFit fit,
              const Rect& frame, double tracking = 0);

    // For checking the installed fonts: glyphs the fonts lack, and the glyphs after shaping.
    int unknownGlyphCount(std::string_view text, const Font& font);
    int glyphCount(std::string_view text, const Font& font);

    TextShaper(const TextShaper&) = delete;
    TextShaper& operator=(const TextShaper&) = delete;

private:
    TextShaper();
    ~TextShaper();

    PangoLayout* makeLayout(PangoContext* context, std::string_view text, const Font& font,
                            double sizeFactor, double tracking) const;

    PangoFontMap* m_fontMap = nullptr;
    PangoContext* m_measuringContext = nullptr;
    PangoContext* m_drawingContext = nullptr;
    using CacheKey = std::tuple<std::string, double, FontWeight, FontDesign, double>;
    std::map<CacheKey, Size> m_idealSizes;
};

} // namespace platform::ui
