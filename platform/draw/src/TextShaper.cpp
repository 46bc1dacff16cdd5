/*
 * Measures and draws UTF-8 text with Pango over Cairo through one process-wide shaper. Each
 * measuring or drawing method takes the mutex, builds a throwaway layout with makeLayout from one
 * of two contexts that share one font map, and reads extents or glyph runs from it. Single-line
 * sizes are cached by text, family, size, weight and tracking, and the cache is emptied whole when
 * full. draw measures through that cache first, then picks a shrink factor and a truncation or
 * wrap mode for the frame before laying the layout onto the canvas's Cairo context.
 */
#include "platform/draw/TextShaper.h"

#include "CanvasAccess.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace platform::draw {

namespace {

// A text that shrinks is drawn at no less than this part of its size.
constexpr double minimumShrinkFactor = 0.8;
// Measured texts are remembered up to this many; the HUD's texts change with every move.
constexpr std::size_t idealSizeCacheLimit = 4096;

// heavy maps to Pango's ultrabold (800) and black to heavy (900); the final return covers a value
// outside the enum.
PangoWeight pangoWeight(FontWeight weight)
{
    switch (weight) {
    case FontWeight::regular:
        return PANGO_WEIGHT_NORMAL;
    case FontWeight::medium:
        return PANGO_WEIGHT_MEDIUM;
    case FontWeight::semibold:
        return PANGO_WEIGHT_SEMIBOLD;
    case FontWeight::bold:
        return PANGO_WEIGHT_BOLD;
    case FontWeight::heavy:
        return PANGO_WEIGHT_ULTRABOLD;
    case FontWeight::black:
        return PANGO_WEIGHT_HEAVY;
    }
    return PANGO_WEIGHT_NORMAL;
}

// Hinting off and unrounded glyph positions give fractional widths that are not snapped to whole
// pixels; both contexts are built here with the same options.
PangoContext* makeContext(PangoFontMap* fontMap)
{
    PangoContext* context = pango_font_map_create_context(fontMap);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context, FALSE);
    return context;
}

// Logical extents, not ink extents, converted from Pango units: a width of 10240 units becomes
// 10.0 at PANGO_SCALE 1024.
Size logicalSize(PangoLayout* layout)
{
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return {static_cast<double>(logical.width) / PANGO_SCALE,
            static_cast<double>(logical.height) / PANGO_SCALE};
}

// Floors to whole Pango units and clamps into 0..1e9, so a negative width becomes 0; 20.5 becomes
// 20992.
int pangoUnits(double length)
{
    return static_cast<int>(std::clamp(std::floor(length * PANGO_SCALE), 0.0, 1e9));
}

// Drops the layout's one reference when the handle leaves scope, so no caller has to unref by
// hand.
struct LayoutDeleter {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using LayoutHandle = std::unique_ptr<PangoLayout, LayoutDeleter>;

} // namespace

// The family is copied into a std::string because a string_view need not end in a null character;
// the size is absolute, in device units.
void setFontDescription(PangoFontDescription* description, const Font& font, double size)
{
    pango_font_description_set_family(description, std::string(font.family).c_str());
    pango_font_description_set_weight(description, pangoWeight(font.weight));
    pango_font_description_set_absolute_size(description, size * PANGO_SCALE);
}

// A function-local static, built on the first call; C++ makes that first construction thread-safe.
TextShaper& TextShaper::shared()
{
    static TextShaper shaper;
    return shaper;
}

TextShaper::TextShaper()
    : m_fontMap(pango_cairo_font_map_new())
    , m_measuringContext(makeContext(m_fontMap))
    , m_drawingContext(makeContext(m_fontMap))
{
}

// Releases the contexts before the font map they were created from.
TextShaper::~TextShaper()
{
    g_object_unref(m_drawingContext);
    g_object_unref(m_measuringContext);
    g_object_unref(m_fontMap);
}

// The caller owns the returned layout's reference. The font size is font.size times sizeFactor,
// never below 0. Tracking is scaled by the same factor so spacing shrinks with the glyphs:
// tracking 1.5 at factor 0.8 gives 1.2 px, 1228.8 units, rounded to 1229.
PangoLayout* TextShaper::makeLayout(PangoContext* context, std::string_view text, const Font& font,
                                    double sizeFactor, double tracking) const
{
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* description = pango_font_description_new();
    setFontDescription(description, font, std::max(font.size * sizeFactor, 0.0));
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    // Pango refuses invalid UTF-8 as a whole; a broken sequence becomes a replacement character.
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    pango_layout_set_text(layout, valid, -1);
    g_free(valid);
    // Zero or non-finite tracking adds no attribute list.
    if (tracking != 0 && std::isfinite(tracking)) {
        PangoAttrList* attributes = pango_attr_list_new();
        const double spacing = std::clamp(tracking * sizeFactor * PANGO_SCALE, -1e6, 1e6);
        pango_attr_list_insert(
            attributes, pango_attr_letter_spacing_new(static_cast<int>(std::lround(spacing))));
        pango_layout_set_attributes(layout, attributes);
        pango_attr_list_unref(attributes);
    }
    return layout;
}

Size TextShaper::idealSize(std::string_view text, const Font& font, double tracking)
{
    const std::lock_guard lock(m_mutex);
    return idealSizeHoldingLock(text, font, tracking);
}

// The lock is taken per font, so other callers may interleave between fonts. The size is thrown
// away; asking for extents makes Pango shape the sample now, not at the first real draw.
void TextShaper::loadFonts(std::span<const Font> fonts)
{
    // Digits and both cases of Latin letters: the faces a HUD's texts mostly take their glyphs
    // from, and the shaping of their runs.
    constexpr std::string_view sample =
        "0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz";
    for (const Font& font : fonts) {
        const std::lock_guard lock(m_mutex);
        const LayoutHandle layout(makeLayout(m_measuringContext, sample, font, 1, 0));
        static_cast<void>(logicalSize(layout.get()));
    }
}

// The caller must already hold m_mutex. Single-paragraph mode lays newlines out on one line, so
// this is a one-line size. At 4096 entries the whole map is cleared before the insert, so it never
// holds more than 4096.
Size TextShaper::idealSizeHoldingLock(std::string_view text, const Font& font, double tracking)
{
    CacheKey key{std::string(text), std::string(font.family), font.size, font.weight, tracking};
    if (const auto found = m_idealSizes.find(key); found != m_idealSizes.end()) {
        return found->second;
    }
    const LayoutHandle layout(makeLayout(m_measuringContext, text, font, 1, tracking));
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    const Size size = logicalSize(layout.get());
    if (m_idealSizes.size() >= idealSizeCacheLimit) {
        m_idealSizes.clear();
    }
    m_idealSizes.emplace(std::move(key), size);
    return size;
}

// Not cached. Word-then-character wrapping at the given width; the reported width is capped at
// that width.
Size TextShaper::wrappedSize(std::string_view text, const Font& font, double width, double tracking)
{
    const std::lock_guard lock(m_mutex);
    const LayoutHandle layout(makeLayout(m_measuringContext, text, font, 1, tracking));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    pango_layout_set_width(layout.get(), pangoUnits(width));
    const Size size = logicalSize(layout.get());
    return {std::min(size.width, width), size.height};
}

// With shrinkThenTruncate, an ideal width of 120 in a 100-wide frame gives factor 0.833 and fits;
// in an 80-wide frame the factor is clamped to 0.8, 96 still exceeds 80.01, so the end is
// ellipsized. A zero ideal width skips the division.
void TextShaper::draw(Canvas& canvas, std::string_view text, const Font& font, const Color& color,
                      TextFit fit, const Rect& frame, double tracking)
{
    const std::lock_guard lock(m_mutex);
    cairo_t* const context = CanvasAccess::context(canvas);
    const Size ideal = idealSizeHoldingLock(text, font, tracking);
    // A hair of tolerance keeps a text that was given exactly its own width from being cut.
    const bool fits = ideal.width <= frame.width + 0.01;
    double sizeFactor = 1;
    if (fit == TextFit::shrinkThenTruncate && !fits && ideal.width > 0) {
        sizeFactor = std::max(minimumShrinkFactor, frame.width / ideal.width);
    }

    // Brings the drawing context in line with the canvas's Cairo transform and options before
    // shaping, so the layout is shaped for the target.
    pango_cairo_update_context(context, m_drawingContext);
    const LayoutHandle layout(makeLayout(m_drawingContext, text, font, sizeFactor, tracking));
    switch (fit) {
    case TextFit::naturalWidth:
        pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
        break;
    case TextFit::truncate:
    case TextFit::shrinkThenTruncate:
        pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
        // Ellipsizes only when the shrunk width still overflows the frame.
        if (!fits && ideal.width * sizeFactor > frame.width + 0.01) {
            pango_layout_set_width(layout.get(), pangoUnits(frame.width));
            pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
        }
        break;
    case TextFit::wrap:
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        // Wrapping gets the same 0.01 tolerance as the fit test.
        pango_layout_set_width(layout.get(), pangoUnits(frame.width + 0.01));
        break;
    }
    const Size drawn = logicalSize(layout.get());
    cairo_save(context);
    cairo_set_source_rgba(context, color.red, color.green, color.blue, color.alpha);
    // Centres the drawn logical height in the frame vertically; a text taller than the frame
    // starts above its top. save and restore keep the colour and current point from leaking to
    // later drawing.
    cairo_move_to(context, frame.x, frame.y + (frame.height - drawn.height) / 2);
    pango_cairo_show_layout(context, layout.get());
    cairo_restore(context);
}

// The count of characters no available font could supply a glyph for.
int TextShaper::unknownGlyphCount(std::string_view text, const Font& font)
{
    const std::lock_guard lock(m_mutex);
    const LayoutHandle layout(makeLayout(m_measuringContext, text, font, 1, 0));
    return pango_layout_get_unknown_glyphs_count(layout.get());
}

int TextShaper::glyphCount(std::string_view text, const Font& font)
{
    const std::lock_guard lock(m_mutex);
    const LayoutHandle layout(makeLayout(m_measuringContext, text, font, 1, 0));
    int count = 0;
    // The loop is do-while so the first run is counted; at a line's end the iterator has no run
    // and returns null, which is skipped.
    PangoLayoutIter* iterator = pango_layout_get_iter(layout.get());
    do {
        if (const PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iterator)) {
            count += run->glyphs->num_glyphs;
        }
    } while (pango_layout_iter_next_run(iterator));
    pango_layout_iter_free(iterator);
    return count;
}

} // namespace platform::draw
