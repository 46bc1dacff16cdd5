#pragma once

// Declarative views: a view is an immutable description, built from texts, symbols, shapes,
// stacks and spacers and changed by modifiers that each return a new view. ViewLayout lays a
// view out in an area, draws it and maps points to its buttons.
//
// Layout follows the usual rules of declarative stacks: a parent proposes a size, the child
// chooses its own within it, and the parent places it. A stack offers its length to the least
// flexible children first, each an equal share of what is left, so texts that can truncate share
// what the fixed parts leave; spacers take only what all the others leave over.
//
// Drawing goes a little beyond plain shapes and texts: bitmaps, clipping to a shape, blurred
// drop shadows, letter tracking and opacity (with Fade, a short fade for views that come and go).

#include "platform/ui/Geometry.h"

#include "platform/draw/Canvas.h"
#include "platform/draw/Color.h"
#include "platform/draw/Font.h"
#include "platform/draw/Shape.h"
#include "platform/draw/Symbols.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::image {
struct RGBA8Image;
}

namespace platform::ui {

// Views are drawn through the drawing layer and speak its colours, fonts, shapes, paints, text
// fits and symbols.
using draw::Color;
using draw::Colors;
using draw::Font;
using draw::FontDesign;
using draw::FontWeight;
using draw::isKnownSymbol;
using draw::LinearGradient;
using draw::Paint;
using draw::Shape;
using draw::ShapeKind;
using draw::TextFit;
using draw::UnitPoint;

struct ViewNode;

enum class HorizontalAlignment { leading, center, trailing };

enum class VerticalAlignment { top, center, bottom };

// How a bitmap is scaled into a frame of another shape; either way it keeps its aspect ratio, is
// centred and is cut at the frame.
enum class ContentMode {
    fit,  // wholly inside the frame, leaving bands of the frame empty
    fill, // covering the whole frame, its overhanging sides cut away
};

struct DragValue {
    Point startLocation;
    Point location;
    Size translation;
    // Where the drag would end if the pointer kept decelerating from its current velocity.
    Size predictedEndTranslation;
};

struct DragGesture {
    // How far the pointer has to travel before the drag begins.
    double minimumDistance = 10;
    std::function<void(const DragValue&)> onChanged;
    std::function<void(const DragValue&)> onEnded;
};

struct Outline {
    Color color;
    double lineWidth = 1;
};

// A panel: content padded on a filled rounded rectangle, outlined where an outline is given.
struct PanelStyle {
    double horizontalPadding = 0;
    double verticalPadding = 0;
    Paint fill = Colors::clear;
    double cornerRadius = 0;
    std::optional<Outline> outline;
};

class View {
public:
    // An empty view: no size, draws nothing.
    View();

    View padding(double length) const { return padding(EdgeInsets::all(length)); }
    View padding(double horizontal, double vertical) const
    {
        return padding(EdgeInsets::symmetric(horizontal, vertical));
    }
    View padding(EdgeInsets insets) const;

    // A fixed size; the view is centred in it.
    View frame(double width, double height) const;
    // At least this size, otherwise the view's own size; the view is centred in it.
    View minimumFrame(double minimumWidth, double minimumHeight) const;

    // The shape filled over the view's frame, behind the view.
    View background(Shape shape, Paint fill) const;
    // The shape's outline over the view, the line centred on the frame's edge.
    View border(Shape shape, Color color, double lineWidth) const;
    View opacity(double opacity) const;
    // Drawn only inside the shape laid over the view's frame; layout and presses are unchanged.
    View clipShape(Shape shape) const;
    // A blurred copy of the view's opaque parts in `color`, drawn under it and moved by `x` and
    // `y` points; `radius` is the blur's reach in points. The layout does not change.
    View shadow(Color color, double radius, double x = 0, double y = 0) const;
    // Turned about its centre when drawn and hit; its layout does not change.
    View rotation(double radians) const;

    // The view becomes a button whose label it is; a press that is released over it runs the
    // action. A disabled button takes presses but runs nothing and is drawn at 0.6 opacity.
    View button(std::function<void()> action, bool isEnabled = true) const;
    View onDrag(DragGesture gesture) const;
    // A name by which layouts report the view (ViewLayout::elements); it changes nothing else.
    View tag(std::string tag) const;
    // While `isPresented`, `content` is shown in a sheet over the whole layout and takes every
    // pointer press; `onDismiss` runs when the user closes it (ViewLayout::dismissTopSheet).
    View sheet(bool isPresented, View content, std::function<void()> onDismiss) const;

    const std::shared_ptr<const ViewNode>& node() const { return m_node; }

private:
    explicit View(std::shared_ptr<const ViewNode> node);
    friend View makeView(ViewNode node);

    std::shared_ptr<const ViewNode> m_node;
};

// `tracking` adds that many points between every two characters.
View text(std::string content, Font font, Color color, TextFit fit = TextFit::truncate,
          double tracking = 0);
// One of the symbols of Symbols.h, sized by the font like a glyph of that size; an unknown
// name takes its place and draws nothing.
View symbol(std::string name, Font font, Color color);
// A symbol followed by a text, as a button or a heading shows them.
View label(std::string symbolName, std::string title, Font font, Color color,
           TextFit fit = TextFit::truncate);
// A bitmap with straight alpha (a camera frame, a decoded picture), shared with its owner rather
// than copied. Offered no size it takes its pixel size in points, otherwise what it is offered,
// and it is drawn into that frame as `mode` says; an invalid or missing bitmap draws nothing.
View image(std::shared_ptr<const image::RGBA8Image> pixels, ContentMode mode);
// A shape filling whatever it is offered.
View shape(Shape shape, Paint fill);
View spacer(double minimumLength = 0);

View horizontalStack(VerticalAlignment alignment, double spacing, std::vector<View> children);
View verticalStack(HorizontalAlignment alignment, double spacing, std::vector<View> children);
// Children drawn back to front, each centred.
View depthStack(std::vector<View> children);

View panel(View content, const PanelStyle& style);
// Takes all it is offered and builds its content for that size when it is laid out.
View geometryReader(std::function<View(Size)> content);

} // namespace platform::ui
