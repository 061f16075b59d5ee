/*
 * Computes sizes and child placements for linear stacks, overlaid stacks and grids. Each layout
 * asks the engine to measure children under proposals it chooses, then combines the answers into a
 * size and offsets from the container's top left. Linear stacks share out the length along their
 * axis and always return placements. Overlaid stacks and grids return only a size until a final
 * size is passed, and then measure the children again to place them.
 */
#include <algorithm>
#include <cmath>
#include <numeric>

#include "ui/layout_engine.h"

namespace orvel::ui {
namespace {

double primaryOf(Size size, Axis axis) { return axis == Axis::horizontal ? size.width : size.height; }
double crossOf(Size size, Axis axis) { return axis == Axis::horizontal ? size.height : size.width; }
// An unset length passes through unset, which layoutLinearStack takes as having no length to share
// out.
ProposedLength primaryOf(ProposedSize proposal, Axis axis) {
    return axis == Axis::horizontal ? proposal.width : proposal.height;
}
ProposedLength crossOf(ProposedSize proposal, Axis axis) {
    return axis == Axis::horizontal ? proposal.height : proposal.width;
}
ProposedSize makeProposal(ProposedLength primary, ProposedLength cross, Axis axis) {
    return axis == Axis::horizontal ? ProposedSize{primary, cross} : ProposedSize{cross, primary};
}

// Where the child's alignment guide sits, measured from its own top (HStack) or leading edge (VStack).
double crossGuide(LayoutEngine& engine, const StackPayload& stack, Axis axis, LayoutNode& child,
                  ProposedSize proposal, Size size) {
    if (axis == Axis::vertical) {
        switch (stack.horizontal) {
            case HorizontalAlignment::leading: return 0;
            case HorizontalAlignment::center: return size.width / 2;
            case HorizontalAlignment::trailing: return size.width;
        }
        return 0;
    }
    switch (stack.vertical) {
        case VerticalAlignment::top: return 0;
        case VerticalAlignment::center: return size.height / 2;
        case VerticalAlignment::bottom: return size.height;
        case VerticalAlignment::firstTextBaseline:
        case VerticalAlignment::lastTextBaseline: return engine.firstBaseline(child, proposal, size);
    }
    return 0;
}

}  // namespace

// Measures the children along the axis first, then lines them up across it. The node's payload
// must hold a StackPayload, or std::get throws.
StackResult layoutLinearStack(LayoutEngine& engine, LayoutNode& node, ProposedSize proposal, Axis axis) {
    const auto& stack = std::get<StackPayload>(node.source->payload);
    const auto& children = node.children;
    const std::size_t count = children.size();
    StackResult result;
    // The code below relies on at least one child: it reads the front of the order, and the cross
    // extent starts from infinities.
    if (count == 0) return result;

    // gaps[index] is the space before that child, so the first entry stays 0 and the sum is the
    // stack's whole spacing.
    std::vector<double> gaps(count, 0);
    for (std::size_t index = 1; index < count; ++index) {
        if (stack.spacing) {
            gaps[index] = *stack.spacing;
        } else {
            // The spacer's own minimum length provides the gap next to it.
            const bool besideSpacer =
                children[index - 1]->kind == NodeKind::spacer || children[index]->kind == NodeKind::spacer;
            gaps[index] = besideSpacer ? 0 : 8;
        }
    }
    const double totalGaps = std::accumulate(gaps.begin(), gaps.end(), 0.0);
    const ProposedLength offered = primaryOf(proposal, axis);
    const ProposedLength cross = crossOf(proposal, axis);

    std::vector<ProposedSize> proposals(count);
    std::vector<Size> sizes(count);
    if (!offered) {
        for (std::size_t index = 0; index < count; ++index) {
            proposals[index] = makeProposal(std::nullopt, cross, axis);
            sizes[index] = engine.size(*children[index], proposals[index]);
        }
    } else {
        std::vector<double> minimum(count);
        std::vector<double> maximum(count);
        for (std::size_t index = 0; index < count; ++index) {
            // Probing with nothing and with unlimited length shows how far each child can shrink
            // and grow; the difference is its flexibility.
            minimum[index] = primaryOf(engine.size(*children[index], makeProposal(0.0, cross, axis)), axis);
            maximum[index] = primaryOf(engine.size(*children[index], makeProposal(infinity, cross, axis)), axis);
        }
        std::vector<std::size_t> order(count);
        std::iota(order.begin(), order.end(), 0);
        // Higher priority goes first, then the less flexible child, so that what a rigid child
        // leaves over reaches the flexible ones. With 100 for a fixed 20 and a filler, the fixed
        // child is offered 50 and takes 20, and the filler gets 80. The other way round, the
        // filler would take 50 and leave 30 unused. Ties keep child order.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t left, std::size_t right) {
            if (children[left]->priority != children[right]->priority) {
                return children[left]->priority > children[right]->priority;
            }
            const double leftFlexibility = maximum[left] - minimum[left];
            const double rightFlexibility = maximum[right] - minimum[right];
            // Two infinite flexibilities compare equal, so the larger minimum decides and is
            // served first.
            if (std::isinf(leftFlexibility) && std::isinf(rightFlexibility)) return minimum[left] > minimum[right];
            return leftFlexibility < rightFlexibility;
        });
        const double highest = children[order.front()]->priority;
        double available = *offered - totalGaps;
        for (std::size_t index = 0; index < count; ++index) {
            // Holds back the minimum of each lower-priority child, so the first group cannot use
            // it up.
            if (children[index]->priority < highest) available -= minimum[index];
        }
        std::size_t position = 0;
        bool firstGroup = true;
        while (position < count) {
            const double priority = children[order[position]]->priority;
            std::size_t end = position;
            while (end < count && children[order[end]]->priority == priority) ++end;
            if (!firstGroup) {
                // The group's reserved minimums return to the pool when its turn comes. Of 100
                // with 30 reserved, a first child is offered 70; if it takes 60, the next is
                // offered 10 + 30 = 40.
                for (std::size_t member = position; member < end; ++member) available += minimum[order[member]];
            }
            firstGroup = false;
            for (std::size_t member = position; member < end; ++member) {
                const std::size_t index = order[member];
                // Dividing by the members still waiting spreads what earlier ones left or
                // overdrew. The pool can go negative when children take more than their share,
                // hence the floor at 0.
                const double share = std::max(available / static_cast<double>(end - member), 0.0);
                proposals[index] = makeProposal(share, cross, axis);
                sizes[index] = engine.size(*children[index], proposals[index]);
                available -= primaryOf(sizes[index], axis);
            }
            position = end;
        }
    }

    // Across the axis: each child's guide on one line; the stack spans the union.
    std::vector<double> crossStart(count);
    double low = infinity;
    double high = -infinity;
    for (std::size_t index = 0; index < count; ++index) {
        const double guide = crossGuide(engine, stack, axis, *children[index], proposals[index], sizes[index]);
        // Puts the guide at 0. Centred heights of 20 and 40 start at -10 and -20, so the union
        // runs from -20 to 20, and subtracting `low` later gives offsets 10 and 0.
        crossStart[index] = -guide;
        low = std::min(low, crossStart[index]);
        high = std::max(high, crossStart[index] + crossOf(sizes[index], axis));
    }
    double primary = totalGaps;
    // The stack reports what its children took plus the gaps, which can be less or more than the
    // length offered.
    for (const Size& size : sizes) primary += primaryOf(size, axis);
    const double crossExtent = high - low;
    result.size = axis == Axis::horizontal ? Size{primary, crossExtent} : Size{crossExtent, primary};

    double cursor = 0;
    for (std::size_t index = 0; index < count; ++index) {
        cursor += gaps[index];
        const double along = cursor;
        const double across = crossStart[index] - low;
        result.placements.push_back({children[index], proposals[index],
                                     axis == Axis::horizontal ? Point{along, across} : Point{across, along}});
        cursor += primaryOf(sizes[index], axis);
    }
    return result;
}

// A payload other than StackPayload is accepted and centres the children. The first pass finds the
// stack's size from `proposal`; the second, run only with a final size, places the children within
// that.
StackResult layoutZStack(LayoutEngine& engine, LayoutNode& node, ProposedSize proposal, std::optional<Size> finalSize) {
    Alignment alignment = Alignment::center;
    if (const auto* stack = std::get_if<StackPayload>(&node.source->payload)) alignment = stack->alignment;
    StackResult result;
    if (node.children.empty()) return result;
    double highest = -infinity;
    for (LayoutNode* child : node.children) highest = std::max(highest, child->priority);
    // Each child's guide at the origin; the stack is the union of those frames.
    double left = infinity;
    double right = -infinity;
    double top = infinity;
    double bottom = -infinity;
    for (LayoutNode* child : node.children) {
        // Only children of the highest priority shape the stack's size; the others are still
        // placed below.
        if (child->priority < highest) continue;
        Size size = engine.size(*child, proposal);
        Point guide = alignmentOffset(alignment, {0, 0}, size);  // minus the guide
        // Centred children of 40 by 20 and 10 by 60 span -20 to 20 across and -30 to 30 down,
        // giving 40 by 60.
        left = std::min(left, guide.x);
        right = std::max(right, guide.x + size.width);
        top = std::min(top, guide.y);
        bottom = std::max(bottom, guide.y + size.height);
    }
    result.size = {right - left, bottom - top};
    if (!finalSize) return result;
    // Children are now offered the final size instead of the original proposal, so they may
    // measure differently than in the first pass.
    ProposedSize childProposal{finalSize->width, finalSize->height};
    for (LayoutNode* child : node.children) {
        Size size = engine.size(*child, childProposal);
        result.placements.push_back({child, childProposal, alignmentOffset(alignment, *finalSize, size)});
    }
    return result;
}

namespace {

// Shares the width from left to right, after taking out the spacing between columns; the last
// column's spacing is not used. With 100, a gap of 8 and a first column limited to 30, the shares
// are 46, cut to 30, and then the remaining 62.
std::vector<double> gridColumnWidths(const std::vector<GridItem>& columns, double width) {
    const std::size_t count = columns.size();
    std::vector<double> widths(count, 0);
    double available = width;
    for (std::size_t index = 0; index + 1 < count; ++index) available -= columns[index].spacing.value_or(8);
    for (std::size_t index = 0; index < count; ++index) {
        // An infinite width is never reduced, as subtracting an infinite column from it would give
        // NaN; each column takes its maximum.
        if (std::isinf(available)) {
            widths[index] = columns[index].maximum;
            continue;
        }
        const double share = available / static_cast<double>(count - index);
        // The minimum is applied last, so it wins over both the share and the maximum, and the
        // columns together can exceed the width.
        widths[index] = std::max(columns[index].minimum, std::min(share, columns[index].maximum));
        available -= widths[index];
    }
    return widths;
}

}  // namespace

// Fills rows from left to right in child order. Column widths come first, because item heights are
// measured against them, and row heights must be known before anything is placed.
StackResult layoutGrid(LayoutEngine& engine, LayoutNode& node, ProposedSize proposal, std::optional<Size> finalSize) {
    const auto& grid = std::get<GridPayload>(node.source->payload);
    StackResult result;
    const std::size_t columnCount = std::max<std::size_t>(grid.columns.size(), 1);
    std::vector<GridItem> columns = grid.columns;
    // An empty column list becomes one default column, keeping `columns` as long as `columnCount`
    // for the indexing below.
    if (columns.empty()) columns.push_back(GridItem{});
    double spacingTotal = 0;
    for (std::size_t index = 0; index + 1 < columnCount; ++index) spacingTotal += columns[index].spacing.value_or(8);

    std::vector<double> widths;
    // When placing, the final width takes precedence over the proposed one, so columns are worked
    // out again for the space really given.
    if (finalSize) {
        widths = gridColumnWidths(columns, finalSize->width);
    } else if (proposal.width) {
        widths = gridColumnWidths(columns, *proposal.width);
    } else {
        // Unproposed: each column as wide as its widest item wants, within its limits.
        widths.assign(columnCount, 0);
        for (std::size_t item = 0; item < node.children.size(); ++item) {
            const std::size_t column = item % columnCount;
            widths[column] = std::max(widths[column], engine.size(*node.children[item], {}).width);
        }
        for (std::size_t column = 0; column < columnCount; ++column) {
            widths[column] = std::max(columns[column].minimum, std::min(widths[column], columns[column].maximum));
        }
    }
    const double contentWidth = std::accumulate(widths.begin(), widths.end(), 0.0) + spacingTotal;
    const double rowSpacing = grid.spacing.value_or(8);

    std::vector<double> rowHeights;
    for (std::size_t item = 0; item < node.children.size(); ++item) {
        const std::size_t column = item % columnCount;
        const std::size_t row = item / columnCount;
        if (row >= rowHeights.size()) rowHeights.push_back(0);
        // With the width fixed and the height left open, each item reports the height it wants,
        // and the tallest sets its row.
        Size size = engine.size(*node.children[item], {widths[column], std::nullopt});
        rowHeights[row] = std::max(rowHeights[row], size.height);
    }
    double height = 0;
    for (std::size_t row = 0; row < rowHeights.size(); ++row) height += rowHeights[row] + (row > 0 ? rowSpacing : 0);
    // The grid claims the whole proposed width even if its columns need less: columns totalling
    // 108 in a proposed 200 report 200. Wider columns push it beyond the proposal.
    const double width = proposal.width ? std::max(*proposal.width, contentWidth) : contentWidth;
    result.size = {width, height};
    if (!finalSize) return result;

    // The columns move as one block inside the final width; each column's own alignment acts
    // later, within its cell.
    const double left = alignmentOffset(grid.alignment, finalSize->width, contentWidth);
    std::vector<double> columnX(columnCount, left);
    for (std::size_t column = 1; column < columnCount; ++column) {
        columnX[column] = columnX[column - 1] + widths[column - 1] + columns[column - 1].spacing.value_or(8);
    }
    double rowY = 0;
    for (std::size_t item = 0; item < node.children.size(); ++item) {
        const std::size_t column = item % columnCount;
        const std::size_t row = item / columnCount;
        // Advances once per row, at its first item, which works because items are visited in row
        // order.
        if (column == 0 && row > 0) rowY += rowHeights[row - 1] + rowSpacing;
        ProposedSize itemProposal{widths[column], std::nullopt};
        // The same proposal as in the height pass, so the item is aligned in a row measured under
        // equal conditions.
        Size size = engine.size(*node.children[item], itemProposal);
        Point offset = alignmentOffset(columns[column].alignment, {widths[column], rowHeights[row]}, size);
        result.placements.push_back({node.children[item], itemProposal, {columnX[column] + offset.x, rowY + offset.y}});
    }
    return result;
}

}  // namespace orvel::ui
