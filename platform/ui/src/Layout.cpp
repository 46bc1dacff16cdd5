/*
 * Measures and places view trees. sizeThatFits gives the size a node takes for a proposal,
 * remembered per node and proposal, and place builds the PlacedView tree from frames handed down
 * from the root. stackSize records, for each proposal, the child sizes a stack split into, so
 * placeStack can reuse the split that gave its frame. Sheets met while placing are noted in
 * m_shownSheets, and takeSheets then sizes and centres each one in the area and places its
 * content.
 */
#include "Layout.h"

#include "platform/core/Overloaded.h"
#include "platform/draw/Symbols.h"
#include "platform/draw/TextShaper.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace platform::ui {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
// What a shape or a geometry reader asks for when it is offered no length.
constexpr double defaultFlexibleLength = 10;
// A shown sheet keeps this far from the edges of the layout.
constexpr double sheetMargin = 20;

// The length along the stack's axis: the width of a horizontal stack, the height of a vertical
// one. crossLength and the helpers below take the other side, so the stack code serves both axes.
double mainLength(Axis axis, Size size)
{
    return axis == Axis::horizontal ? size.width : size.height;
}

double crossLength(Axis axis, Size size)
{
    return axis == Axis::horizontal ? size.height : size.width;
}

std::optional<double> mainProposal(Axis axis, ProposedSize proposal)
{
    return axis == Axis::horizontal ? proposal.width : proposal.height;
}

ProposedSize makeProposal(Axis axis, std::optional<double> main, std::optional<double> cross)
{
    return axis == Axis::horizontal ? ProposedSize{main, cross} : ProposedSize{cross, main};
}

Size makeSize(Axis axis, double main, double cross)
{
    return axis == Axis::horizontal ? Size{main, cross} : Size{cross, main};
}

// Only a spacer that is itself the child counts; a spacer wrapped in a modifier such as padding is
// measured as an ordinary child.
const SpacerNode* asSpacer(const View& view)
{
    return std::get_if<SpacerNode>(&view.node()->kind);
}

// An absent length stays absent, so an ideal-size query passes through padding. For example, 100
// with 16 on each side proposes 68, and 20 proposes 0.
std::optional<double> inset(std::optional<double> length, double amount)
{
    if (!length) {
        return std::nullopt;
    }
    return std::max(*length - amount, 0.0);
}

Rect centred(Size size, const Rect& within)
{
    return {within.x + (within.width - size.width) / 2,
            within.y + (within.height - size.height) / 2, size.width, size.height};
}

// Natural-width texts, absent widths and widths the text fits in return the one-line ideal size.
// Otherwise a wrapping text takes the shaper's wrapped size, and any other text takes the proposed
// width at one line's height: a 120-wide truncating text offered 80 measures 80 wide.
Size textSize(const TextNode& text, ProposedSize proposal)
{
    draw::TextShaper& shaper = draw::TextShaper::shared();
    const Size ideal = shaper.idealSize(text.content, text.font, text.tracking);
    if (text.fit == TextFit::naturalWidth || !proposal.width || *proposal.width >= ideal.width) {
        return ideal;
    }
    const double width = std::max(*proposal.width, 0.0);
    if (text.fit == TextFit::wrap) {
        return shaper.wrappedSize(text.content, text.font, width, text.tracking);
    }
    return {width, ideal.height};
}

} // namespace

// Absent proposals are stored as NaN, which never equals itself; unless two NaNs count as equal,
// an ideal-size query would never find its memo entry.
bool LayoutEngine::MemoKey::operator==(const MemoKey& other) const
{
    const auto same = [](double a, double b) {
        return a == b || (std::isnan(a) && std::isnan(b));
    };
    return node == other.node && same(width, other.width) && same(height, other.height);
}

std::size_t LayoutEngine::MemoKeyHash::operator()(const MemoKey& key) const
{
    // Every NaN hashes to one fixed value, so keys that operator== calls equal land together.
    const auto hashLength = [](double length) {
        return std::isnan(length) ? std::size_t{0x9e37} : std::hash<double>{}(length);
    };
    std::size_t hash = std::hash<const void*>{}(key.node);
    hash = hash * 31 + hashLength(key.width);
    return hash * 31 + hashLength(key.height);
}

Size LayoutEngine::sizeThatFits(const ViewNode& node, ProposedSize proposal)
{
    constexpr double missing = std::numeric_limits<double>::quiet_NaN();
    const MemoKey key{&node, proposal.width.value_or(missing), proposal.height.value_or(missing)};
    if (const auto found = m_sizes.find(key); found != m_sizes.end()) {
        return found->second;
    }
    const Size size = measure(node, proposal);
    m_sizes.emplace(key, size);
    return size;
}

Size LayoutEngine::measure(const ViewNode& node, ProposedSize proposal)
{
    return std::visit(
        Overloaded{
            [](const EmptyNode&) { return Size{}; },
            [&](const TextNode& text) { return textSize(text, proposal); },
            [](const SymbolNode& symbol) { return draw::symbolSize(symbol.name, symbol.font); },
            [&](const ImageNode& image) {
                // A proposed side is taken as given and only an absent one falls back to the pixel
                // size, so the aspect ratio is not kept: a 640×480 bitmap offered width 320 and no
                // height measures 320×480.
                const bool isDrawable = image.pixels != nullptr && image.pixels->isValid();
                const Size pixelSize = isDrawable ? Size{static_cast<double>(image.pixels->width),
                                                         static_cast<double>(image.pixels->height)}
                                                  : Size{};
                return Size{proposal.width.value_or(pixelSize.width),
                            proposal.height.value_or(pixelSize.height)};
            },
            [&](const ShapeNode&) {
                // An infinite proposal comes back infinite, so a stack's probe finds a shape
                // exactly as flexible as a spacer.
                return Size{proposal.width.value_or(defaultFlexibleLength),
                            proposal.height.value_or(defaultFlexibleLength)};
            },
            [&](const GeometryReaderNode&) {
                return Size{proposal.width.value_or(defaultFlexibleLength),
                            proposal.height.value_or(defaultFlexibleLength)};
            },
            [&](const SpacerNode& spacer) {
                // Outside a stack a spacer fills what it is offered.
                return Size{std::max(proposal.width.value_or(0.0), spacer.minimumLength),
                            std::max(proposal.height.value_or(0.0), spacer.minimumLength)};
            },
            [&](const StackNode& stack) { return stackSize(stack, proposal); },
            [&](const DepthStackNode& depth) {
                Size size;
                for (const View& child : depth.children) {
                    const Size childSize = sizeThatFits(*child.node(), proposal);
                    size.width = std::max(size.width, childSize.width);
                    size.height = std::max(size.height, childSize.height);
                }
                return size;
            },
            [&](const PaddingNode& padding) {
                // For example, with 12 points of horizontal padding around a child offered 200
                // wide, the child is offered 176; if it takes 100, the padding is 124 wide.
                const EdgeInsets& insets = padding.insets;
                const double horizontal = insets.leading + insets.trailing;
                const double vertical = insets.top + insets.bottom;
                const Size childSize =
                    sizeThatFits(*padding.child.node(), {inset(proposal.width, horizontal),
                                                         inset(proposal.height, vertical)});
                return Size{childSize.width + horizontal, childSize.height + vertical};
            },
            [&](const FrameNode& frame) {
                // A fixed side replaces the proposal, and a minimum raises a proposed side but
                // leaves an absent one absent. For example, minimumFrame(44, 44) offered 100×100
                // passes 100×100 on, and a child that takes 30×20 gives a 44×44 frame.
                ProposedSize childProposal{frame.width ? frame.width : proposal.width,
                                           frame.height ? frame.height : proposal.height};
                if (frame.minimumWidth && childProposal.width) {
                    childProposal.width = std::max(*childProposal.width, *frame.minimumWidth);
                }
                if (frame.minimumHeight && childProposal.height) {
                    childProposal.height = std::max(*childProposal.height, *frame.minimumHeight);
                }
                const Size childSize = sizeThatFits(*frame.child.node(), childProposal);
                return Size{frame.width.value_or(
                                std::max(childSize.width, frame.minimumWidth.value_or(0.0))),
                            frame.height.value_or(
                                std::max(childSize.height, frame.minimumHeight.value_or(0.0)))};
            },
            [&](const ScrollNode& scroll) {
                // The content is measured with no height, so it takes its full length; the scroll
                // view takes at most the proposed height, or all of the content's height when none
                // is proposed.
                const Size content = sizeThatFits(*scroll.child.node(), {proposal.width, {}});
                return Size{content.width,
                            std::min(proposal.height.value_or(infinity), content.height)};
            },
            [&](const auto& modifier) { return sizeThatFits(*modifier.child.node(), proposal); },
        },
        node.kind);
}

// Gives each child's size, in child order, for one proposal to the whole stack; stackSize and
// placeStack both rely on it.
std::vector<Size> LayoutEngine::stackChildSizes(const StackNode& stack, ProposedSize proposal)
{
    const Axis axis = stack.axis;
    const std::size_t count = stack.children.size();
    const std::optional<double> cross = axis == Axis::horizontal ? proposal.height : proposal.width;
    std::vector<Size> sizes(count);
    if (count == 0) {
        return sizes;
    }

    const std::optional<double> main = mainProposal(axis, proposal);
    if (!main) {
        // Asked for its ideal size, the stack asks every child for its own.
        for (std::size_t index = 0; index < count; ++index) {
            const View& child = stack.children[index];
            if (const SpacerNode* spacer = asSpacer(child)) {
                // A spacer adds its minimum along the axis and zero across, so it never widens the
                // stack across its axis.
                sizes[index] = makeSize(axis, spacer->minimumLength, 0);
            } else {
                sizes[index] = sizeThatFits(*child.node(), makeProposal(axis, std::nullopt, cross));
            }
        }
        return sizes;
    }

    // The least flexible children choose first, each from an equal share of what is left; then
    // the spacers split the rest. Spacers' minimum lengths are held back from the others.
    std::vector<double> flexibility(count);
    std::vector<double> largestLengths(count, 0.0);
    double largestTotal = 0;
    double reserved = 0;
    std::size_t spacerCount = 0;
    for (std::size_t index = 0; index < count; ++index) {
        const View& child = stack.children[index];
        if (const SpacerNode* spacer = asSpacer(child)) {
            flexibility[index] = infinity;
            reserved += spacer->minimumLength;
            ++spacerCount;
            continue;
        }
        // Each child is probed at zero and at unbounded length along the axis, and the difference
        // is its flexibility: a symbol gives 0, a truncating text its ideal width, a shape
        // infinity.
        const double smallest =
            mainLength(axis, sizeThatFits(*child.node(), makeProposal(axis, 0.0, cross)));
        const double largest =
            mainLength(axis, sizeThatFits(*child.node(), makeProposal(axis, infinity, cross)));
        flexibility[index] = largest - smallest;
        largestLengths[index] = largest;
        largestTotal += largest;
    }
    // For example, a 300-point row with spacing 8 and four children, one of them a spacer with
    // minimum 10, leaves 300 − 24 − 10 = 266 for the others and for the spacer beyond its minimum.
    const double available = *main - stack.spacing * static_cast<double>(count - 1) - reserved;
    // When every child fits at the most it takes, none is cut to a share it does not need.
    const bool everyChildFits = largestTotal <= available;

    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    // The sort is stable, so equally flexible children keep their order; spacers come last, among
    // any children of infinite flexibility, in child order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return flexibility[a] < flexibility[b]; });

    // Offered an unbounded length, as when a parent asks how far the stack can grow, every
    // spacer grows without bound. What is left is not shared out then: a child that took an
    // infinite length already leaves infinity minus infinity.
    const bool isUnbounded = !std::isfinite(available);
    double remaining = available;
    std::size_t remainingOthers = count - spacerCount;
    std::size_t remainingSpacers = spacerCount;
    for (const std::size_t index : order) {
        const View& child = stack.children[index];
        if (const SpacerNode* spacer = asSpacer(child)) {
            // A spacer takes, on top of its minimum, an equal share of what the children before it
            // left. For example, 66 points left and two spacers give 33 each.
            const double share =
                isUnbounded ? infinity
                            : std::max(remaining / static_cast<double>(remainingSpacers), 0.0);
            sizes[index] = makeSize(axis, spacer->minimumLength + share, 0);
            remaining -= share;
            --remainingSpacers;
        } else {
            // For example, take 200 points, no spacers, a symbol 20 long and truncating texts
            // ideally 150 and 100. The symbol is offered 66.7 and takes 20; the shorter text gets
            // 90 of the 180 left, and the longer one the last 90.
            const double share =
                everyChildFits ? largestLengths[index]
                               : std::max(remaining / static_cast<double>(remainingOthers), 0.0);
            sizes[index] = sizeThatFits(*child.node(), makeProposal(axis, share, cross));
            // The length the child chose is subtracted, not its share, so what a rigid child
            // leaves passes to the more flexible ones after it; if remaining goes negative, later
            // shares are clamped to zero.
            remaining -= mainLength(axis, sizes[index]);
            --remainingOthers;
        }
    }
    return sizes;
}

Size LayoutEngine::stackSize(const StackNode& stack, ProposedSize proposal)
{
    std::vector<Size> sizes = stackChildSizes(stack, proposal);
    if (sizes.empty()) {
        return {};
    }
    double main = stack.spacing * static_cast<double>(sizes.size() - 1);
    double cross = 0;
    for (const Size& size : sizes) {
        main += mainLength(stack.axis, size);
        cross = std::max(cross, crossLength(stack.axis, size));
    }
    const Size size = makeSize(stack.axis, main, cross);
    // A stack is measured again with the same proposal as its parents measure and place it; one
    // record of each proposal keeps the look-up short.
    std::vector<StackSplit>& splits = m_stackSplits[&stack];
    // The split is recorded under the stack node's address, once per proposal, so placeStack can
    // place the children as they were measured.
    if (std::none_of(splits.begin(), splits.end(),
                     [&](const StackSplit& split) { return split.proposal == proposal; })) {
        splits.push_back({proposal, size, std::move(sizes)});
    }
    return size;
}

const std::vector<Size>* LayoutEngine::measuredSplit(const StackNode& stack, Size size) const
{
    const auto found = m_stackSplits.find(&stack);
    if (found == m_stackSplits.end()) {
        return nullptr;
    }
    // Frames handed down through padding are sums and differences of the measured lengths; an
    // unbounded length (a probe of how far the stack can grow) matches only itself.
    const auto same = [](double a, double b) {
        // Lengths are equal within a relative 1e-9, or an absolute 1e-9 below magnitude 1: 100 and
        // 100.00000001 match, 100 and 100.001 do not.
        return a == b || (std::isfinite(a) && std::isfinite(b) &&
                          std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)}));
    };
    const auto overflows = [&](std::optional<double> proposed, double length) {
        return proposed && length > *proposed && !same(length, *proposed) ? 1 : 0;
    };
    // Several proposals can give the same size: a column as wide as its widest child reports
    // that width also when it was offered none, its other children cut to nothing. A frame of
    // that size is placed from a proposal the stack fitted into, so of the splits that gave it
    // the one that overflowed its proposal on the fewest axes is taken.
    const std::vector<Size>* best = nullptr;
    // Starting above the largest possible count of 2 means the first matching split is taken; a
    // later one replaces it only with strictly fewer overflows.
    int fewestOverflows = 3;
    for (const StackSplit& split : found->second) {
        if (!same(split.size.width, size.width) || !same(split.size.height, size.height)) {
            continue;
        }
        const int overflowCount = overflows(split.proposal.width, size.width) +
                                  overflows(split.proposal.height, size.height);
        if (overflowCount < fewestOverflows) {
            best = &split.childSizes;
            fewestOverflows = overflowCount;
        }
    }
    return best;
}

void LayoutEngine::placeStack(const StackNode& stack, PlacedView& placed)
{
    const Axis axis = stack.axis;
    const Rect& frame = placed.frame;
    // When no recorded split has this size, the children are measured afresh with the frame's size
    // as the proposal.
    const std::vector<Size>* measured = measuredSplit(stack, frame.size());
    const std::vector<Size> sizes =
        measured != nullptr ? *measured : stackChildSizes(stack, {frame.width, frame.height});
    // The max keeps an empty stack's gap count at zero instead of wrapping the unsigned count
    // round.
    double total = stack.spacing * static_cast<double>(std::max<std::size_t>(sizes.size(), 1) - 1);
    for (const Size& size : sizes) {
        total += mainLength(axis, size);
    }
    const double frameMain = mainLength(axis, frame.size());
    const double frameCross = crossLength(axis, frame.size());
    // The run of children is centred along the axis; a run longer than the frame starts before its
    // edge by half the excess.
    double position = (frameMain - total) / 2;
    for (std::size_t index = 0; index < sizes.size(); ++index) {
        const Size size = sizes[index];
        // The spare cross length is scaled by crossAlignment: at 0.5, a 20-point-tall child in a
        // 40-point row sits 10 points down.
        const double crossOffset = (frameCross - crossLength(axis, size)) * stack.crossAlignment;
        const Rect childFrame =
            axis == Axis::horizontal
                ? Rect{frame.x + position, frame.y + crossOffset, size.width, size.height}
                : Rect{frame.x + crossOffset, frame.y + position, size.width, size.height};
        placed.children.push_back(place(stack.children[index].node(), childFrame));
        position += mainLength(axis, size) + stack.spacing;
    }
}

PlacedView LayoutEngine::place(const std::shared_ptr<const ViewNode>& node, const Rect& frame)
{
    PlacedView placed{node, frame, {}};
    std::visit(
        Overloaded{
            [&](const StackNode& stack) { placeStack(stack, placed); },
            [&](const DepthStackNode& depth) {
                for (const View& child : depth.children) {
                    const Size size = sizeThatFits(*child.node(), {frame.width, frame.height});
                    placed.children.push_back(place(child.node(), centred(size, frame)));
                }
            },
            [&](const PaddingNode& padding) {
                const EdgeInsets& insets = padding.insets;
                const Rect inner{frame.x + insets.leading, frame.y + insets.top,
                                 std::max(frame.width - insets.leading - insets.trailing, 0.0),
                                 std::max(frame.height - insets.top - insets.bottom, 0.0)};
                placed.children.push_back(place(padding.child.node(), inner));
            },
            [&](const FrameNode& fixed) {
                // The child is measured again at the frame's size and centred, so a child smaller
                // than a fixed frame sits in its middle and a larger one overhangs both sides
                // evenly.
                const Size size = sizeThatFits(*fixed.child.node(), {frame.width, frame.height});
                placed.children.push_back(place(fixed.child.node(), centred(size, frame)));
            },
            [&](const GeometryReaderNode& reader) {
                // The content is built only here, once the frame is known, and is pinned to the
                // frame's top left rather than centred.
                const View content = reader.content(frame.size());
                const Size size = sizeThatFits(*content.node(), {frame.width, frame.height});
                placed.children.push_back(
                    place(content.node(), {frame.x, frame.y, size.width, size.height}));
            },
            [&](const ScrollNode& scroll) {
                // The content keeps its full height and is moved up by the offset, held
                // between the top and the end of the content.
                const Size content = sizeThatFits(*scroll.child.node(), {frame.width, {}});
                // For example, 500 points of content in a 200-point frame allow offsets from 0 to
                // 300, so a stored 400 is shown as 300; the stored position itself is left
                // unchanged.
                const double offset = std::clamp(scroll.position->offset, 0.0,
                                                 std::max(content.height - frame.height, 0.0));
                placed.children.push_back(
                    place(scroll.child.node(),
                          {frame.x, frame.y - offset, content.width, content.height}));
            },
            [&](const SheetNode& sheet) {
                // Presented sheets are only noted here, with their node, for takeSheets; the
                // host's child is placed over the whole frame as though no sheet were shown.
                if (sheet.isPresented) {
                    m_shownSheets.emplace_back(&sheet, node);
                }
                placed.children.push_back(place(sheet.child.node(), frame));
            },
            [&](const auto& kind) {
                // Kinds with a child member hand it their whole frame; any other kind becomes a
                // leaf.
                if constexpr (requires { kind.child; }) {
                    placed.children.push_back(place(kind.child.node(), frame));
                }
            },
        },
        node->kind);
    return placed;
}

// Call after placing the root, because place notes the shown sheets; the list is emptied, so a
// second call returns nothing.
std::vector<PresentedSheet> LayoutEngine::takeSheets(Size area)
{
    std::vector<PresentedSheet> sheets;
    // A sheet shown from inside another sheet's content is collected while that one is placed.
    for (std::size_t index = 0; index < m_shownSheets.size(); ++index) {
        const SheetNode& sheet = *m_shownSheets[index].first;
        const Size room{std::max(area.width - 2 * sheetMargin, 0.0),
                        std::max(area.height - 2 * sheetMargin, 0.0)};
        // For example, a 400×300 area leaves 360×260 of room. Content ideally 500×100 is offered
        // 360×100 and, if it wraps to 360×140, is framed at 20, 80.
        const Size ideal = sizeThatFits(*sheet.content.node(), {});
        const Size offered{std::min(ideal.width, room.width), std::min(ideal.height, room.height)};
        const Size size = sizeThatFits(*sheet.content.node(), {offered.width, offered.height});
        const Rect frame =
            centred({std::min(size.width, room.width), std::min(size.height, room.height)},
                    {0, 0, area.width, area.height});
        sheets.push_back({place(sheet.content.node(), frame), sheet.onDismiss});
    }
    m_shownSheets.clear();
    return sheets;
}

} // namespace platform::ui
