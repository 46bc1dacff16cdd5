#pragma once

// The one drawing layer: a bitmap to draw into with Cairo and Pango. Pixels are premultiplied,
// 8 bits, stored blue, green, red, alpha in memory (Cairo's ARGB32 on a little-endian machine),
// rows from the top, cleared to transparent black. Coordinates start in pixels with the origin
// at the top-left corner and y growing downwards; translate, scale and rotate change them until
// the state saved before is restored.

#include "platform/draw/Color.h"
#include "platform/draw/Font.h"
#include "platform/draw/Geometry.h"
#include "platform/draw/Path.h"
#include "platform/draw/Shape.h"
#include "platform/image/RGBA8Image.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace platform::draw {

// Premultiplied pixels laid out as a canvas's (blue, green, red, alpha in memory), rows
// `bytesPerRow` apart, such as another canvas's or a rendered view's. Borrowed, not owned.
struct PremultipliedPixels {
    std::span<const std::uint8_t> bytes;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bytesPerRow = 0;
};

// Straight-alpha pixels premultiplied once, for a picture drawn on many frames. A picture
// wider or taller than it is ever drawn is also reduced once, to `largestWidth` x
// `largestHeight`, so that each frame scales it by little, where reducing it again on every
// frame costs a filter over all its pixels.
class PremultipliedImage {
public:
    explicit PremultipliedImage(const image::RGBA8Image& image);
    PremultipliedImage(const image::RGBA8Image& image, std::uint32_t largestWidth,
                       std::uint32_t largestHeight);

    PremultipliedPixels pixels() const { return {m_bytes, m_width, m_height, m_bytesPerRow}; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::uint32_t m_width;
    std::uint32_t m_height;
    std::uint32_t m_bytesPerRow;
};

// The logical box of one line of text: its advance width, its line height, and how far below
// the box's top the baseline lies.
struct TextExtent {
    double width = 0;
    double height = 0;
    double baseline = 0;
};

// How a text uses the width it is offered.
enum class TextFit {
    truncate,           // one line, cut with an ellipsis at its end when it does not fit
    shrinkThenTruncate, // one line, first drawn down to 0.8 of its size, then cut
    naturalWidth,       // one line at its full width, never cut
    wrap,               // as many lines as it needs, broken between words
};

// A blurred copy of what is drawn, in the shadow's colour, offset under it. Lengths are in the
// canvas's units.
struct DropShadow {
    Color color;
    double radius = 0;
    double x = 0;
    double y = 0;
};

class Canvas {
public:
    // Either side at most this many pixels; larger bitmaps are refused rather than allocated.
    static constexpr std::uint32_t maximumDimension = 16384;

    // A zero size, or one too large for a bitmap, gives a canvas that is not valid: it draws
    // nothing and has no pixels.
    Canvas(std::uint32_t width, std::uint32_t height);
    // Draws into width × height pixels it borrows, rows without padding, which must outlive it;
    // they are cleared to transparent first. Not valid, and nothing is cleared, when the size
    // is refused or the pixels are fewer.
    Canvas(std::span<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height);
    ~Canvas();
    Canvas(Canvas&&) noexcept;
    Canvas& operator=(Canvas&&) noexcept;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool isValid() const;
    std::uint32_t width() const { return m_width; }
    std::uint32_t height() const { return m_height; }
    std::uint32_t bytesPerRow() const { return m_width * 4; }

    // The coordinates and the clip, saved and restored in pairs.
    void saveState();
    void restoreState();
    void translate(double x, double y);
    void scale(double x, double y);
    void rotate(double radians);
    // Later drawing only reaches inside the path, until the state is restored.
    void clip(const Path& path);

    // Paints the colour over the whole canvas.
    void fill(const Color& color);
    // Fills the path (non-zero winding); a gradient's unit points refer to `paintFrame`.
    void fillPath(const Path& path, const Paint& paint, const Rect& paintFrame);
    // Strokes the path with butt ends, centred on it: where it crosses itself, the colour is
    // laid once.
    void strokePath(const Path& path, const Color& color, double lineWidth);
    void fillRectangle(const Rect& rect, const Paint& paint);
    void fillRoundedRectangle(const Rect& rect, double cornerRadius, CornerStyle style,
                              const Paint& paint);
    void fillEllipse(const Rect& bounds, const Paint& paint);
    void fillShape(Shape shape, const Paint& paint, const Rect& frame);
    // Strokes the outline of the shape, centred on its edges.
    void strokeShape(Shape shape, const Color& color, double lineWidth, const Rect& frame);
    void strokeRectangle(const Rect& rect, double lineWidth, const Color& color);

    // What `drawContent` draws into the canvas it is given is laid on as one picture at
    // `opacity`, so parts that overlap do not show through each other. It runs twice, once to
    // find the pixels its drawing covers, to which the layer is then held, and once for itself.
    void drawTransparencyLayer(double opacity, const std::function<void(Canvas&)>& drawContent);
    // `drawContent` draws into the canvas it is given; it runs twice, once for the shadow's
    // shape and once for itself. Content beyond `frame` by more than the blur's reach casts no
    // shadow.
    void drawWithShadow(const DropShadow& shadow, const Rect& frame,
                        const std::function<void(Canvas&)>& drawContent);

    // Draws the image over the rectangle, stretched to fill it exactly. Samples beyond the
    // image's edge repeat its edge pixels, so a stretched image has no faded border. False,
    // drawing nothing, for a canvas that is not valid, an empty or malformed image, or one
    // larger than a canvas may be.
    bool drawImage(const PremultipliedPixels& image, const Rect& destination);
    // The same for straight-alpha RGBA pixels, premultiplied first.
    bool drawImage(const image::RGBA8Image& image, const Rect& destination);
    // The image stretched over `placed` with smooth filtering, only where it lies inside
    // `visible`. The last few images drawn this way are kept premultiplied while they live, so a
    // camera frame that stays on screen over many redraws is converted once.
    void drawImage(const std::shared_ptr<const image::RGBA8Image>& image, const Rect& placed,
                   const Rect& visible);

    // Text on the canvas's pixel grid: one line, hinted as the canvas's own fonts are.
    TextExtent measureText(std::string_view text, const Font& font) const;
    // Fills one line of text whose baseline starts at `baselineOrigin`.
    void fillText(std::string_view text, const Font& font, const Color& color,
                  Point baselineOrigin);
    // Text laid out as the views measure it (see TextShaper), as `fit` lays it into `frame`,
    // centred vertically; `tracking` is added between every two characters.
    void drawText(std::string_view text, const Font& font, const Color& color, TextFit fit,
                  const Rect& frame, double tracking = 0);
    // The named symbol (see Symbols.h) in the colour, scaled to fill the frame; an unknown name
    // draws nothing.
    void drawSymbol(std::string_view name, const Rect& frame, const Color& color,
                    FontWeight weight);

    // width × height pixels, bytesPerRow apart; empty for a canvas that is not valid.
    std::span<const std::uint8_t> pixels() const;
    // The pixels with straight alpha, r, g, b, a, rows without padding.
    image::RGBA8Image toRGBA8Image() const;

private:
    struct Surface;
    friend struct CanvasAccess;

    // Draws into another surface's context, owned by the caller.
    explicit Canvas(std::unique_ptr<Surface> surface);
    // Makes the surface over the cleared pixels at data; leaves the canvas not valid when
    // Cairo refuses it.
    void drawInto(std::uint8_t* data, std::uint32_t width, std::uint32_t height);

    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    // Empty when the pixels are borrowed.
    std::vector<std::uint8_t> m_pixels;
    std::uint8_t* m_data = nullptr;
    std::unique_ptr<Surface> m_surface;
};

} // namespace platform::draw
