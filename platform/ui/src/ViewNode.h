/*
 * Describes each kind of view node as plain data, and gathers all the kinds in one variant that
 * layout, drawing and hit testing switch on with std::visit. Wrapping kinds hold a single child
 * View, stacks hold lists of Views, and leaves hold what they draw. Children are held as Views,
 * which share their nodes through a shared pointer and are not deep copies.
 */
#pragma once

// What a view describes: one node of the view tree, a closed set of kinds.

#include "platform/image/RGBA8Image.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace platform::ui {

enum class Axis { horizontal, vertical };

struct TextNode {
    std::string content;
    Font font;
    Color color;
    TextFit fit = TextFit::truncate;
    double tracking = 0;
};

struct SymbolNode {
    std::string name;
    Font font;
    Color color;
};

struct ShapeNode {
    Shape shape;
    Paint fill;
};

struct ImageNode {
    std::shared_ptr<const image::RGBA8Image> pixels;
    // Fill is the default: the image is scaled to cover its frame and cut at it.
    ContentMode mode = ContentMode::fill;
};

struct SpacerNode {
    double minimumLength = 0;
};

struct StackNode {
    Axis axis = Axis::horizontal;
    // Along the cross axis: leading/top is 0, centre 0.5, trailing/bottom 1.
    double crossAlignment = 0.5;
    double spacing = 0;
    std::vector<View> children;
};

struct DepthStackNode {
    std::vector<View> children;
};

struct PaddingNode {
    EdgeInsets insets;
    View child;
};

// An empty field leaves out that constraint; frame() fills only width and height, and
// minimumFrame() fills only the minimums.
struct FrameNode {
    std::optional<double> width;
    std::optional<double> height;
    std::optional<double> minimumWidth;
    std::optional<double> minimumHeight;
    View child;
};

struct BackgroundNode {
    Shape shape;
    Paint fill;
    View child;
};

struct BorderNode {
    Shape shape;
    Color color;
    double lineWidth = 1;
    View child;
};

struct OpacityNode {
    double opacity = 1;
    View child;
};

struct ClipNode {
    Shape shape;
    View child;
};

struct ShadowNode {
    draw::DropShadow shadow;
    View child;
};

struct RotationNode {
    double radians = 0;
    View child;
};

// The action is copied into hit targets, so it can run after the layout that found it is gone.
struct ButtonNode {
    std::function<void()> action;
    bool isEnabled = true;
    View child;
};

struct DragNode {
    DragGesture gesture;
    View child;
};

struct TagNode {
    std::string tag;
    View child;
};

// child is the view the sheet is attached to; content is the sheet itself, which is shown only
// while isPresented is true.
struct SheetNode {
    bool isPresented = false;
    View content;
    std::function<void()> onDismiss;
    View child;
};

struct ScrollNode {
    // Shared, so ViewLayout::scroll can write an offset that outlives the tree in which it found
    // the node.
    std::shared_ptr<ScrollPosition> position;
    ScrollIndicators indicators = ScrollIndicators::shown;
    View child;
};

struct GeometryReaderNode {
    // Makes its content from a size handed to it during layout.
    std::function<View(Size)> content;
};

struct EmptyNode {};

struct ViewNode {
    // EmptyNode comes first, so a default-constructed ViewNode is empty.
    std::variant<EmptyNode, TextNode, SymbolNode, ShapeNode, ImageNode, SpacerNode, StackNode,
                 DepthStackNode, PaddingNode, FrameNode, BackgroundNode, BorderNode, OpacityNode,
                 ClipNode, ShadowNode, RotationNode, ButtonNode, DragNode, TagNode, SheetNode,
                 ScrollNode, GeometryReaderNode>
        kind;
};

} // namespace platform::ui

namespace platform::ui {

View makeView(ViewNode node);

} // namespace platform::ui
