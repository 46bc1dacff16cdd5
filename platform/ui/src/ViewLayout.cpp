/*
 * Works with a view tree once it has been laid out: it draws the tree onto an image surface, finds
 * what a press lands on, scrolls, and lists leaf and tagged elements. The constructor asks the
 * layout engine for a size, centres the root in the area, places it, and then takes the sheets the
 * engine collected. Drawing, hit testing and element collection each walk the PlacedView tree
 * recursively and choose their behaviour by the node's kind. Hit testing also builds a path of
 * child indexes as it goes down. While any sheet is shown, the top sheet takes over hit testing
 * and scrolling.
 */
#include "platform/ui/ViewLayout.h"

#include "platform/ui/ImageSurface.h"

#include "Layout.h"

#include "platform/core/Overloaded.h"
#include "platform/draw/Canvas.h"
#include "platform/draw/TextShaper.h"
#include "platform/image/RGBA8Image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <type_traits>

namespace platform::ui {

namespace {

// How the platform dims a button that takes no presses.
constexpr double disabledButtonOpacity = 0.6;
// The veil over the layout while a sheet is shown, and the sheet's own card.
constexpr Color sheetScrim = Colors::black.opacity(0.35);
constexpr Color sheetBackground = Color::srgb(0.16, 0.16, 0.17);
constexpr double sheetCornerRadius = 12;
// Sheets take the first components of hit paths that no child index of a root reaches.
constexpr std::size_t firstSheetPathComponent = std::numeric_limits<std::size_t>::max() / 2;
// The veil around the top sheet, as the second component of its hit path.
constexpr std::size_t sheetVeilPathComponent = std::numeric_limits<std::size_t>::max();
// How far one line of the wheel moves a scroll view's content.
constexpr double pointsPerScrollLine = 40;
// The indicator of a scroll view whose content does not fit: a thin capsule at its right edge.
constexpr double scrollIndicatorWidth = 4;
// The gap left between the indicator and the view's top, bottom and right edges.
constexpr double scrollIndicatorInset = 3;
// The indicator never gets shorter than this, however long the content is.
constexpr double shortestScrollIndicator = 24;
constexpr Color scrollIndicatorColor = Colors::white.opacity(0.38);

// Views without children that draw something: a press on them lands on them.
template <class Kind>
constexpr bool isDrawnLeaf = std::is_same_v<Kind, TextNode> || std::is_same_v<Kind, SymbolNode> ||
                             std::is_same_v<Kind, ShapeNode> || std::is_same_v<Kind, ImageNode>;

// The standard 2D rotation of a point about a centre; hit testing passes the negated angle to undo
// a RotationNode. Example: (1, 0) about (0, 0) by a quarter turn gives about (0, 1).
Point rotated(Point point, Point centre, double radians)
{
    const double cosine = std::cos(radians);
    const double sine = std::sin(radians);
    const double dx = point.x - centre.x;
    const double dy = point.y - centre.y;
    return {centre.x + dx * cosine - dy * sine, centre.y + dx * sine + dy * cosine};
}

// Declared ahead because the drawing helpers below and drawPlaced call each other recursively.
void drawPlaced(draw::Canvas& canvas, const PlacedView& placed);

// The bitmap scaled as its content mode says, centred in the frame and cut at it.
void drawImage(draw::Canvas& canvas, const ImageNode& image, const Rect& frame)
{
    // A missing or invalid bitmap, or a frame without positive area, draws nothing; the negated
    // comparisons also reject NaN sizes.
    if (image.pixels == nullptr || !image.pixels->isValid() || !(frame.width > 0) ||
        !(frame.height > 0)) {
        return;
    }
    const double width = image.pixels->width;
    const double height = image.pixels->height;
    const double horizontal = frame.width / width;
    const double vertical = frame.height / height;
    // Fill takes the larger scale so the image covers the frame; any other mode takes the smaller
    // so it fits whole. Example: a 100×50 image in a 200×200 frame scales by 4 to 400×200, offset
    // −100 in x, for fill, or by 2 to 200×100, offset 50 in y, otherwise.
    const double scale = image.mode == ContentMode::fill ? std::max(horizontal, vertical)
                                                         : std::min(horizontal, vertical);
    const Rect placed{frame.x + (frame.width - width * scale) / 2,
                      frame.y + (frame.height - height * scale) / 2, width * scale, height * scale};
    // The frame goes along as the clip and cuts off what fill pushes outside it.
    canvas.drawImage(image.pixels, placed, frame);
}

void drawChildren(draw::Canvas& canvas, const PlacedView& placed)
{
    for (const PlacedView& child : placed.children) {
        drawPlaced(canvas, child);
    }
}

void drawWithOpacity(draw::Canvas& canvas, const PlacedView& placed, double opacity)
{
    // Fully transparent draws nothing and fully opaque draws directly, so no offscreen layer is
    // made at either end.
    if (opacity <= 0) {
        return;
    }
    if (opacity >= 1) {
        drawChildren(canvas, placed);
        return;
    }
    // The children are drawn into one layer that is blended once, so overlapping children do not
    // show through each other.
    canvas.drawTransparencyLayer(opacity,
                                 [&placed](draw::Canvas& target) { drawChildren(target, placed); });
}

// Where the indicator of a scroll view stands, none when its content fits.
std::optional<Rect> scrollIndicatorFrame(const PlacedView& placed)
{
    const Rect& frame = placed.frame;
    // Relies on the scroll view being placed with its content as its first child.
    const Rect& content = placed.children.front().frame;
    if (content.height <= frame.height || frame.height <= 0) {
        return std::nullopt;
    }
    const double track = frame.height - 2 * scrollIndicatorInset;
    // Example: a 200-point view over 800 points of content gives a 194-point track and a
    // 48.5-point indicator, held at 24 points or more and no longer than the track.
    const double length =
        std::min(std::max(track * frame.height / content.height, shortestScrollIndicator), track);
    // The fraction of the scroll range used, from 0 at the top to 1 at the bottom; with 300 of 600
    // points scrolled, the indicator sits 0.5 × (194 − 48.5) = 72.75 points down the track.
    const double travelled = (frame.y - content.y) / (content.height - frame.height);
    return Rect{frame.maxX() - scrollIndicatorInset - scrollIndicatorWidth,
                frame.y + scrollIndicatorInset + travelled * (track - length), scrollIndicatorWidth,
                length};
}

void drawScrolled(draw::Canvas& canvas, const PlacedView& placed, const ScrollNode& scroll)
{
    const Rect& frame = placed.frame;
    // Only the content is drawn inside the saved clip; the indicator is filled after the state is
    // restored, on top of the content.
    canvas.saveState();
    canvas.clip(draw::Path::rectangle(frame));
    drawChildren(canvas, placed);
    canvas.restoreState();
    if (scroll.indicators == ScrollIndicators::shown) {
        if (const std::optional<Rect> indicator = scrollIndicatorFrame(placed)) {
            canvas.fillShape(Shape::capsule(), scrollIndicatorColor, *indicator);
        }
    }
}

void drawPlaced(draw::Canvas& canvas, const PlacedView& placed)
{
    const Rect& frame = placed.frame;
    std::visit(
        Overloaded{
            [&](const TextNode& text) {
                canvas.drawText(text.content, text.font, text.color, text.fit, frame,
                                text.tracking);
            },
            [&](const SymbolNode& symbol) {
                // The symbol is sized by its frame; only the font's weight is passed on.
                canvas.drawSymbol(symbol.name, frame, symbol.color, symbol.font.weight);
            },
            [&](const ShapeNode& shape) { canvas.fillShape(shape.shape, shape.fill, frame); },
            [&](const ImageNode& image) { drawImage(canvas, image, frame); },
            [&](const BackgroundNode& background) {
                // Fill first, then children, so the content lies on its background.
                canvas.fillShape(background.shape, background.fill, frame);
                drawChildren(canvas, placed);
            },
            [&](const BorderNode& border) {
                drawChildren(canvas, placed);
                // Stroked after the children, so content never covers the border.
                canvas.strokeShape(border.shape, border.color, border.lineWidth, frame);
            },
            [&](const OpacityNode& opacity) { drawWithOpacity(canvas, placed, opacity.opacity); },
            [&](const ClipNode& clip) {
                canvas.saveState();
                canvas.clip(draw::Path::shape(clip.shape, frame));
                drawChildren(canvas, placed);
                canvas.restoreState();
            },
            [&](const ShadowNode& shadow) {
                canvas.drawWithShadow(shadow.shadow, frame, [&placed](draw::Canvas& target) {
                    drawChildren(target, placed);
                });
            },
            [&](const RotationNode& rotation) {
                const Point centre = frame.center();
                canvas.saveState();
                // Translating, rotating and translating back turns the content about the frame's
                // centre instead of the canvas origin.
                canvas.translate(centre.x, centre.y);
                canvas.rotate(rotation.radians);
                canvas.translate(-centre.x, -centre.y);
                drawChildren(canvas, placed);
                canvas.restoreState();
            },
            [&](const ButtonNode& button) {
                // A disabled button dims all its content through the same layer path that
                // OpacityNode uses.
                drawWithOpacity(canvas, placed, button.isEnabled ? 1.0 : disabledButtonOpacity);
            },
            [&](const ScrollNode& scroll) { drawScrolled(canvas, placed, scroll); },
            [&](const auto&) { drawChildren(canvas, placed); },
        },
        placed.node->kind);
}

// Forward declaration: hitPlaced and hitChildren recurse through each other.
std::optional<HitTarget> hitPlaced(const PlacedView& placed, Point point,
                                   std::vector<std::size_t>& path);

std::optional<HitTarget> hitChildren(const PlacedView& placed, Point point,
                                     std::vector<std::size_t>& path)
{
    // The front-most child first: later children of a depth stack are drawn over earlier ones.
    for (std::size_t index = placed.children.size(); index-- > 0;) {
        // The path holds the index of the child being tried while it is searched and is restored
        // afterwards, so a returned target carries the full route from the walk's start.
        path.push_back(index);
        std::optional<HitTarget> hit = hitPlaced(placed.children[index], point, path);
        path.pop_back();
        if (hit) {
            return hit;
        }
    }
    return std::nullopt;
}

// Copies the path at this moment, because the shared vector keeps changing as the search unwinds.
HitTarget target(HitTarget::Kind kind, const std::vector<std::size_t>& path)
{
    HitTarget hit;
    hit.kind = kind;
    hit.path = path;
    return hit;
}

std::optional<HitTarget> hitPlaced(const PlacedView& placed, Point point,
                                   std::vector<std::size_t>& path)
{
    const Rect& frame = placed.frame;
    return std::visit(Overloaded{
                          [&](const ButtonNode& button) -> std::optional<HitTarget> {
                              // A button claims any point inside its frame before its content is
                              // searched, so nothing inside a button receives presses.
                              if (!frame.contains(point)) {
                                  return std::nullopt;
                              }
                              HitTarget hit = target(HitTarget::Kind::button, path);
                              hit.isEnabled = button.isEnabled;
                              hit.action = button.action;
                              return hit;
                          },
                          [&](const DragNode& drag) -> std::optional<HitTarget> {
                              // Buttons and gestures inside the view take their own presses; the
                              // rest of its content belongs to the drag.
                              std::optional<HitTarget> inner = hitChildren(placed, point, path);
                              // An absorbed hit is plain content, so the drag takes it over; a
                              // button or inner drag found inside keeps the press.
                              if (inner && inner->kind != HitTarget::Kind::absorbed) {
                                  return inner;
                              }
                              // A point outside the frame still becomes a drag when a child
                              // reported it.
                              if (!frame.contains(point) && !inner) {
                                  return std::nullopt;
                              }
                              HitTarget hit = target(HitTarget::Kind::drag, path);
                              hit.isEnabled = true;
                              hit.gesture = drag.gesture;
                              return hit;
                          },
                          [&](const RotationNode& rotation) {
                              // The point is turned back by the negated angle, so children are
                              // tested in their unrotated frames.
                              return hitChildren(
                                  placed, rotated(point, frame.center(), -rotation.radians), path);
                          },
                          [&](const ScrollNode&) -> std::optional<HitTarget> {
                              // Content scrolled out of the view cannot be pressed.
                              if (!frame.contains(point)) {
                                  return std::nullopt;
                              }
                              return hitChildren(placed, point, path);
                          },
                          [&](const OpacityNode& opacity) -> std::optional<HitTarget> {
                              // A fully transparent subtree takes no presses; any partial opacity
                              // leaves hit testing as it is.
                              if (opacity.opacity <= 0) {
                                  return std::nullopt;
                              }
                              return hitChildren(placed, point, path);
                          },
                          [&](const BackgroundNode&) -> std::optional<HitTarget> {
                              // Children come first; otherwise the background's own area absorbs
                              // the press, so it does not reach views behind.
                              if (std::optional<HitTarget> hit = hitChildren(placed, point, path)) {
                                  return hit;
                              }
                              if (frame.contains(point)) {
                                  return target(HitTarget::Kind::absorbed, path);
                              }
                              return std::nullopt;
                          },
                          [&]<class Kind>(const Kind&) -> std::optional<HitTarget> {
                              // Drawn leaves absorb presses inside their frame; every other kind,
                              // such as padding or a stack, takes nothing itself and only passes
                              // the search to its children.
                              if constexpr (isDrawnLeaf<Kind>) {
                                  if (frame.contains(point)) {
                                      return target(HitTarget::Kind::absorbed, path);
                                  }
                                  return std::nullopt;
                              } else {
                                  return hitChildren(placed, point, path);
                              }
                          },
                      },
                      placed.node->kind);
}

// The accumulated drawing transformation of a view: rotations about the centres around it.
struct Transform {
    std::array<double, 6> matrix{1, 0, 0, 1, 0, 0}; // x' = a x + c y + e, y' = b x + d y + f
    // The sum of every rotation applied so far, in radians, reported with each element.
    double rotation = 0;

    Point apply(Point point) const
    {
        const auto& m = matrix;
        return {m[0] * point.x + m[2] * point.y + m[4], m[1] * point.x + m[3] * point.y + m[5]};
    }
    // This transformation after turning by `radians` about `centre` in local coordinates.
    Transform rotatedAbout(Point centre, double radians) const
    {
        const double cosine = std::cos(radians);
        const double sine = std::sin(radians);
        // Local rotation about the centre as a matrix, then the outer transformation.
        const std::array<double, 6> local{cosine,
                                          sine,
                                          -sine,
                                          cosine,
                                          centre.x - cosine * centre.x + sine * centre.y,
                                          centre.y - sine * centre.x - cosine * centre.y};
        const auto& m = matrix;
        Transform result;
        // result = outer × local, so the new rotation acts first, in local coordinates, and the
        // outer transformation after it.
        result.matrix = {
            m[0] * local[0] + m[2] * local[1],        m[1] * local[0] + m[3] * local[1],
            m[0] * local[2] + m[2] * local[3],        m[1] * local[2] + m[3] * local[3],
            m[0] * local[4] + m[2] * local[5] + m[4], m[1] * local[4] + m[3] * local[5] + m[5]};
        result.rotation = rotation + radians;
        return result;
    }
    // The axis-aligned box around the four transformed corners. Example: a 100×20 rect at the
    // origin, turned a quarter turn about its centre (50, 10), gives (40, −40, 20, 100).
    Rect boundingBox(const Rect& rect) const
    {
        const std::array<Point, 4> corners{
            apply({rect.minX(), rect.minY()}), apply({rect.maxX(), rect.minY()}),
            apply({rect.minX(), rect.maxY()}), apply({rect.maxX(), rect.maxY()})};
        double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
        for (const Point& corner : corners) {
            minX = std::min(minX, corner.x);
            maxX = std::max(maxX, corner.x);
            minY = std::min(minY, corner.y);
            maxY = std::max(maxY, corner.y);
        }
        // Rounding noise of a half turn would otherwise show in every reported frame.
        const auto tidy = [](double value) {
            // Rounds to a millionth of a point.
            return std::round(value * 1e6) / 1e6;
        };
        return {tidy(minX), tidy(minY), tidy(maxX - minX), tidy(maxY - minY)};
    }
};

// Walks a placed tree and collects leaves and tagged views in drawing order with their boxes on
// screen; tags is a stack of the tags enclosing the current node.
struct ElementCollector {
    std::vector<LayoutElement> elements;
    std::vector<std::string> tags;

    void visit(const PlacedView& placed, const Transform& transform)
    {
        // The placed frame is put through every rotation above it and reported as an axis-aligned
        // box.
        const Rect frame = transform.boundingBox(placed.frame);
        const auto addLeaf = [&](ElementKind kind, const std::string& content, double idealWidth) {
            elements.push_back({.kind = kind,
                                .tag = {},
                                .content = content,
                                .enclosingTags = tags,
                                .frame = frame,
                                .rotation = transform.rotation,
                                .isButton = false,
                                .isEnabled = false,
                                .idealWidth = idealWidth});
        };
        std::visit(
            Overloaded{
                [&](const TextNode& text) {
                    // Reports the one-line width of the text, which can exceed the frame width
                    // when the text was truncated or wrapped.
                    addLeaf(ElementKind::text, text.content,
                            draw::TextShaper::shared()
                                .idealSize(text.content, text.font, text.tracking)
                                .width);
                },
                [&](const SymbolNode& symbol) { addLeaf(ElementKind::symbol, symbol.name, 0); },
                [&](const ImageNode&) { addLeaf(ElementKind::image, {}, 0); },
                [&](const TagNode& tagged) {
                    // The element takes the enclosing tags before its own tag is pushed, so a view
                    // is never listed as inside itself.
                    LayoutElement element{.kind = ElementKind::view,
                                          .tag = tagged.tag,
                                          .content = {},
                                          .enclosingTags = tags,
                                          .frame = frame,
                                          .rotation = transform.rotation,
                                          .isButton = false,
                                          .isEnabled = false,
                                          .idealWidth = 0};
                    // A tag placed on a button reports the button.
                    if (const auto* button =
                            std::get_if<ButtonNode>(&placed.children.front().node->kind)) {
                        // Only the direct child is checked, and front() needs the tag node to be
                        // placed with its child; a button deeper down is not reported.
                        element.isButton = true;
                        element.isEnabled = button->isEnabled;
                    }
                    elements.push_back(std::move(element));
                    // The tag is pushed only while the children are visited, so only descendants
                    // list it in enclosingTags.
                    tags.push_back(tagged.tag);
                    visitChildren(placed, transform);
                    tags.pop_back();
                },
                [&](const RotationNode& rotation) {
                    // The centre comes from the untransformed frame, because rotatedAbout works in
                    // local coordinates.
                    visitChildren(placed,
                                  transform.rotatedAbout(placed.frame.center(), rotation.radians));
                },
                [&](const auto&) { visitChildren(placed, transform); },
            },
            placed.node->kind);
    }
    void visitChildren(const PlacedView& placed, const Transform& transform)
    {
        for (const PlacedView& child : placed.children) {
            visit(child, transform);
        }
    }
};

} // namespace

// A linear search of the ancestors' tags; an element's own tag does not count.
bool LayoutElement::isInside(std::string_view enclosingTag) const
{
    return std::find(enclosingTags.begin(), enclosingTags.end(), enclosingTag) !=
           enclosingTags.end();
}

ViewLayout::ViewLayout(const View& view, Size area)
    : m_area(area)
{
    LayoutEngine engine;
    // The whole area is offered as the proposed size.
    const Size size = engine.sizeThatFits(*view.node(), {area.width, area.height});
    // Centres the root. Example: a 200×100 result in a 400×300 area gives the frame (100, 100,
    // 200, 100).
    const Rect frame{(area.width - size.width) / 2, (area.height - size.height) / 2, size.width,
                     size.height};
    m_root = std::make_unique<PlacedView>(engine.place(view.node(), frame));
    // Taken from the same engine after placement, with the full area.
    m_sheets = engine.takeSheets(area);
}

ViewLayout::~ViewLayout() = default;
ViewLayout::ViewLayout(ViewLayout&&) noexcept = default;
ViewLayout& ViewLayout::operator=(ViewLayout&&) noexcept = default;

void ViewLayout::draw(ImageSurface& image, double scale) const
{
    draw::Canvas& canvas = image.m_canvas;
    canvas.saveState();
    // Layout is in points; the scale maps them to the surface's pixels, e.g. 2 for a
    // double-density image.
    canvas.scale(scale, scale);
    drawPlaced(canvas, *m_root);
    for (const PresentedSheet& sheet : m_sheets) {
        // Each sheet draws its own scrim, so with two sheets the root is veiled twice and the
        // lower sheet once.
        canvas.fillRectangle({0, 0, m_area.width, m_area.height}, sheetScrim);
        // The card is filled in the sheet content's placed frame, under the content drawn next.
        canvas.fillShape(Shape::roundedRectangle(sheetCornerRadius), sheetBackground,
                         sheet.content.frame);
        drawPlaced(canvas, sheet.content);
    }
    canvas.restoreState();
}

HitTarget ViewLayout::hitTest(Point point) const
{
    std::vector<std::size_t> path;
    if (!m_sheets.empty()) {
        // A shown sheet is modal: outside it a press lands on the veil.
        const std::size_t top = m_sheets.size() - 1;
        // Only the top sheet is searched; lower sheets and the root cannot be reached while any
        // sheet is shown.
        path.push_back(firstSheetPathComponent + top);
        const PresentedSheet& sheet = m_sheets[top];
        if (std::optional<HitTarget> hit = hitPlaced(sheet.content, point, path)) {
            return *hit;
        }
        // A press inside the card that lands on nothing interactive stops there and does not reach
        // the veil.
        if (sheet.content.frame.contains(point)) {
            return target(HitTarget::Kind::absorbed, path);
        }
        // A press on the veil around the sheet closes it, as a button would.
        path.push_back(sheetVeilPathComponent);
        HitTarget veil = target(HitTarget::Kind::button, path);
        veil.isEnabled = true;
        // The callback is copied into the action, so it outlives this layout; without a callback
        // the veil is an enabled button that does nothing.
        veil.action = [onDismiss = sheet.onDismiss] {
            if (onDismiss) {
                onDismiss();
            }
        };
        return veil;
    }
    // With no sheet shown, a press on nothing returns a default-constructed target.
    return hitPlaced(*m_root, point, path).value_or(HitTarget{});
}

bool ViewLayout::activateButton(Point point) const
{
    const HitTarget hit = hitTest(point);
    // Non-button targets, disabled buttons and buttons without an action all return false and call
    // nothing.
    if (hit.kind != HitTarget::Kind::button || !hit.isEnabled || !hit.action) {
        return false;
    }
    hit.action();
    return true;
}

bool ViewLayout::dismissTopSheet() const
{
    if (m_sheets.empty()) {
        return false;
    }
    // The sheet stays in this layout, and true is returned even when the sheet has no callback.
    if (const auto& onDismiss = m_sheets.back().onDismiss) {
        onDismiss();
    }
    return true;
}

bool ViewLayout::scroll(Point point, double lines) const
{
    const PlacedView* scrolled = nullptr;
    // The front-most scroll view under the point, in the top sheet while one is shown.
    const std::function<void(const PlacedView&)> search = [&](const PlacedView& placed) {
        // The pre-order walk overwrites scrolled on every match, so the last match wins: the
        // deepest one, and among siblings the one drawn last.
        if (std::holds_alternative<ScrollNode>(placed.node->kind) && placed.frame.contains(point)) {
            scrolled = &placed;
        }
        for (const PlacedView& child : placed.children) {
            search(child);
        }
    };
    search(m_sheets.empty() ? *m_root : m_sheets.back().content);
    if (scrolled == nullptr) {
        return false;
    }
    // Relies on each ScrollNode holding a position and being placed with its content as the first
    // child.
    ScrollPosition& position = *std::get<ScrollNode>(scrolled->node->kind).position;
    const Rect& content = scrolled->children.front().frame;
    const double farthest = std::max(content.height - scrolled->frame.height, 0.0);
    // The current offset is read from the placed frames: content starting 300 points above the
    // view's top gives 300.
    const double current = scrolled->frame.y - content.y;
    // Positive lines move towards the top. Example: offset 100 with one line gives 60; with −3
    // lines it gives 220, which is then clamped to the farthest offset.
    const double wanted = std::clamp(current - lines * pointsPerScrollLine, 0.0, farthest);
    // Only the shared position changes; this layout's frames stay as they are, so the new offset
    // shows in the next layout made from the view.
    position.offset = wanted;
    // False when clamping left the offset unchanged, such as scrolling up while already at the
    // top.
    return wanted != current;
}

std::vector<LayoutElement> ViewLayout::elements() const
{
    ElementCollector collector;
    // The root first, then the sheets from bottom to top, each starting from the identity
    // transform and no enclosing tags.
    collector.visit(*m_root, {});
    for (const PresentedSheet& sheet : m_sheets) {
        collector.visit(sheet.content, {});
    }
    return std::move(collector.elements);
}

std::optional<LayoutElement> ViewLayout::element(std::string_view tag) const
{
    // Collects every element and returns the first tagged view, so with duplicate tags the
    // earliest in drawing order is returned.
    for (LayoutElement& element : elements()) {
        if (element.kind == ElementKind::view && element.tag == tag) {
            return std::move(element);
        }
    }
    return std::nullopt;
}

} // namespace platform::ui
