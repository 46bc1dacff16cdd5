/*
 * Builds immutable view trees. Each builder or modifier makes a ViewNode of one kind, puts it in a
 * shared constant allocation through makeView, and returns it as a View. Modifiers never change
 * the view they are called on: they copy it in as the child of a new node, so one view can sit in
 * several trees and share its nodes. Composite helpers such as label and panel are made only from
 * the other builders.
 */
#include "platform/ui/View.h"

#include "ViewNode.h"

#include <utility>

namespace platform::ui {

// The node is moved into a shared, constant allocation that nothing changes afterwards, so copying
// the View copies only the pointer.
View makeView(ViewNode node)
{
    return View(std::make_shared<const ViewNode>(std::move(node)));
}

// Every default View points at the same empty node, made once on first use, so later default
// constructions allocate nothing.
View::View()
    : m_node([] {
        static const auto empty = std::make_shared<const ViewNode>(ViewNode{EmptyNode{}});
        return empty;
    }())
{
}

View::View(std::shared_ptr<const ViewNode> node)
    : m_node(std::move(node))
{
}

View View::padding(EdgeInsets insets) const
{
    // *this becomes the child, so chained modifiers wrap outward: v.padding(...).background(...)
    // puts the background around the padded view.
    return makeView({PaddingNode{insets, *this}});
}

View View::frame(double width, double height) const
{
    // Sets an exact width and height and leaves the minimums empty; minimumFrame below does the
    // reverse.
    return makeView({FrameNode{width, height, std::nullopt, std::nullopt, *this}});
}

View View::minimumFrame(double minimumWidth, double minimumHeight) const
{
    return makeView({FrameNode{std::nullopt, std::nullopt, minimumWidth, minimumHeight, *this}});
}

View View::background(Shape shape, Paint fill) const
{
    return makeView({BackgroundNode{shape, std::move(fill), *this}});
}

View View::border(Shape shape, Color color, double lineWidth) const
{
    return makeView({BorderNode{shape, color, lineWidth, *this}});
}

View View::opacity(double opacity) const
{
    return makeView({OpacityNode{opacity, *this}});
}

View View::clipShape(Shape shape) const
{
    return makeView({ClipNode{shape, *this}});
}

View View::shadow(Color color, double radius, double x, double y) const
{
    return makeView({ShadowNode{{color, radius, x, y}, *this}});
}

View View::rotation(double radians) const
{
    return makeView({RotationNode{radians, *this}});
}

View View::button(std::function<void()> action, bool isEnabled) const
{
    return makeView({ButtonNode{std::move(action), isEnabled, *this}});
}

View View::onDrag(DragGesture gesture) const
{
    return makeView({DragNode{std::move(gesture), *this}});
}

View View::tag(std::string tag) const
{
    return makeView({TagNode{std::move(tag), *this}});
}

View View::sheet(bool isPresented, View content, std::function<void()> onDismiss) const
{
    return makeView({SheetNode{isPresented, std::move(content), std::move(onDismiss), *this}});
}

View text(std::string content, Font font, Color color, TextFit fit, double tracking)
{
    return makeView({TextNode{std::move(content), font, color, fit, tracking}});
}

View symbol(std::string name, Font font, Color color)
{
    return makeView({SymbolNode{std::move(name), font, color}});
}

// Icon first, then title, centred vertically; a 20-point font gives a gap of 20 × 0.4 = 8 points.
View label(std::string symbolName, std::string title, Font font, Color color, TextFit fit)
{
    // The gap a label leaves between its icon and its title grows with the font.
    return horizontalStack(
        VerticalAlignment::center, font.size * 0.4,
        {symbol(std::move(symbolName), font, color), text(std::move(title), font, color, fit)});
}

View image(std::shared_ptr<const image::RGBA8Image> pixels, ContentMode mode)
{
    return makeView({ImageNode{std::move(pixels), mode}});
}

View shape(Shape shape, Paint fill)
{
    return makeView({ShapeNode{shape, std::move(fill)}});
}

View spacer(double minimumLength)
{
    return makeView({SpacerNode{minimumLength}});
}

View horizontalStack(VerticalAlignment alignment, double spacing, std::vector<View> children)
{
    // Top maps to 0 and bottom to 1; centre, and any other value, maps to 0.5.
    const double crossAlignment = alignment == VerticalAlignment::top      ? 0.0
                                  : alignment == VerticalAlignment::bottom ? 1.0
                                                                           : 0.5;
    return makeView({StackNode{Axis::horizontal, crossAlignment, spacing, std::move(children)}});
}

View verticalStack(HorizontalAlignment alignment, double spacing, std::vector<View> children)
{
    // Leading maps to 0 and trailing to 1; everything else is centred at 0.5, matching the stack's
    // crossAlignment convention.
    const double crossAlignment = alignment == HorizontalAlignment::leading    ? 0.0
                                  : alignment == HorizontalAlignment::trailing ? 1.0
                                                                               : 0.5;
    return makeView({StackNode{Axis::vertical, crossAlignment, spacing, std::move(children)}});
}

View depthStack(std::vector<View> children)
{
    return makeView({DepthStackNode{std::move(children)}});
}

View panel(View content, const PanelStyle& style)
{
    const Shape shape = Shape::roundedRectangle(style.cornerRadius);
    // Padding is applied before the background, so the fill covers the padded area and not just
    // the content.
    View result = content.padding(style.horizontalPadding, style.verticalPadding)
                      .background(shape, style.fill);
    if (style.outline) {
        // The border wraps the filled view, so it is stroked after the fill and lies on top of it,
        // with the same rounded shape.
        result = result.border(shape, style.outline->color, style.outline->lineWidth);
    }
    return result;
}

View geometryReader(std::function<View(Size)> content)
{
    return makeView({GeometryReaderNode{std::move(content)}});
}

} // namespace platform::ui
