#pragma once

// A view laid out in an area: the frames of all its parts, drawing into an image, and
// hit-testing that finds the button or drag gesture under a point so that a window layer can
// deliver pointer input (see PointerTracker). Layouts are made, drawn and pressed on the main
// thread only: the text shaper behind them is shared and has no lock.

#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

class ImageSurface;
struct PlacedView;
struct PresentedSheet;

enum class ElementKind { view, text, symbol, image };

// One reported part of a layout: every tagged view, every text, symbol and image.
struct LayoutElement {
    ElementKind kind = ElementKind::view;
    std::string tag;     // the view's tag; empty for texts and symbols
    std::string content; // the text, or the symbol's name; empty for images
    // The tags of the views around this one, outermost first; its own tag is not included.
    std::vector<std::string> enclosingTags;
    // The bounding box in the layout's coordinates, after every rotation around it.
    Rect frame;
    // The rotation of all views around it added up, in radians.
    double rotation = 0;
    bool isButton = false;
    bool isEnabled = false; // buttons only
    // Texts: the width of the text on one line at its full size. A text whose frame is
    // narrower is drawn shrunk or cut.
    double idealWidth = 0;

    bool isInside(std::string_view enclosingTag) const;
};

struct HitTarget {
    enum class Kind {
        none,     // nothing there: the press belongs to whatever lies below the layout
        absorbed, // drawn content without an action
        button,
        drag,
    };
    Kind kind = Kind::none;
    // The child indices from the root to the hit view: the same view in a new layout of the
    // same structure has the same path.
    std::vector<std::size_t> path;
    bool isEnabled = false;
    std::function<void()> action; // a button's
    DragGesture gesture;          // a drag's
};

class ViewLayout {
public:
    // The view is offered exactly `area` and centred in it.
    ViewLayout(const View& view, Size area);
    ~ViewLayout();
    ViewLayout(ViewLayout&&) noexcept;
    ViewLayout& operator=(ViewLayout&&) noexcept;

    Size area() const { return m_area; }

    // Draws over what the image holds, at `scale` pixels per point from its top left corner.
    void draw(ImageSurface& image, double scale = 1) const;

    // What a press at `point` lands on. While a sheet is shown only the sheet can be hit; a
    // press around it lands on a button that dismisses it.
    HitTarget hitTest(Point point) const;
    // Presses and releases the button at `point`; false, and nothing runs, when there is no
    // button there or it is disabled.
    bool activateButton(Point point) const;
    // Runs the dismissal of the sheet shown on top; false when no sheet is shown.
    bool dismissTopSheet() const;
    bool isShowingSheet() const { return !m_sheets.empty(); }
    // Turns the wheel by `lines` (positive away from the user, towards the top of the content)
    // over the front-most scroll view under `point`, in the top sheet while one is shown. Moves
    // that scroll view's position and says whether it moved; a layout made afterwards shows it.
    bool scroll(Point point, double lines) const;

    std::vector<LayoutElement> elements() const;
    // The first element with this tag, or none.
    std::optional<LayoutElement> element(std::string_view tag) const;

private:
    Size m_area;
    std::unique_ptr<PlacedView> m_root;
    std::vector<PresentedSheet> m_sheets;
};

} // namespace platform::ui
