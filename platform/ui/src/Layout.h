#pragma once

// Laying out a view tree: sizes chosen from proposals, then frames placed from the root down.

#include "ViewNode.h"
#include "platform/ui/Geometry.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace platform::ui {

// One view with the frame it was given, in the coordinates of the layout before any rotation
// around it is applied.
struct PlacedView {
    std::shared_ptr<const ViewNode> node;
    Rect frame;
    std::vector<PlacedView> children;
};

struct PresentedSheet {
    PlacedView content;
    std::function<void()> onDismiss;
};

class LayoutEngine {
public:
    Size sizeThatFits(const ViewNode& node, ProposedSize proposal);
    // Places the view in `frame`; sheets that are shown are laid out over `area` and collected.
    PlacedView place(const std::shared_ptr<const ViewNode>& node, const Rect& frame);

    std::vector<PresentedSheet> takeSheets(Size area);

private:
    struct MemoKey {
        const ViewNode* node;
        double width; // NaN for a missing dimension
        double height;
        bool operator==(const MemoKey& other) const;
    };
    struct MemoKeyHash {
        std::size_t operator()(const MemoKey& key) const;
    };

    Size measure(const ViewNode& node, ProposedSize proposal);
    Size stackSize(const StackNode& stack, ProposedSize proposal);
    std::vector<Size> stackChildSizes(const StackNode& stack, ProposedSize proposal);
    void placeStack(const StackNode& stack, PlacedView& placed);

    // How each stack split its length for the sizes it reported, so that a stack placed at a
    // size it measured places its children as it measured them.
    struct StackSplit {
        ProposedSize proposal;
        Size size;
        std::vector<Size> childSizes;
    };
    const std::vector<Size>* measuredSplit(const StackNode& stack, Size size) const;

    std::unordered_map<MemoKey, Size, MemoKeyHash> m_sizes;
    std::unordered_map<const StackNode*, std::vector<StackSplit>> m_stackSplits;
    std::vector<std::pair<const SheetNode*, std::shared_ptr<const ViewNode>>> m_shownSheets;
};

} // namespace platform::ui
