/*
 * Turns a view tree into layout nodes, measures them against proposed sizes and places their
 * children. Resolving comes first: it folds inherited settings into environments and drops or
 * flattens views that need no node of their own. Measuring then runs recursively from parent to
 * child, each parent offering a proposal and building its own size from the answer, with results
 * remembered per node and proposal. Arranging takes the same proposal plus the size it produced,
 * and returns one level of child proposals and offsets, so the caller descends by itself.
 * Baselines are found by following those placements down to a text.
 */
#include "ui/layout_engine.h"

#include <algorithm>
#include <cmath>

namespace orvel::ui {
namespace {

// Both an unproposed length and an infinite one fail this test, so callers treat them alike.
bool finite(ProposedLength length) { return length && std::isfinite(*length); }

// Shapes, colours, gradients, geometry readers: a small default for "ideal", else what is offered.
double leafLength(ProposedLength proposal, double ideal) { return proposal ? *proposal : ideal; }

// A spacer takes what it is offered but never less than its minimum: offered 5 with a minimum of
// 8, it reports 8 and may overflow its container.
double spacerLength(ProposedLength proposal, double minLength) {
    if (!proposal) return minLength;
    return std::max(*proposal, minLength);
}

// Unproposed and infinite lengths pass through unchanged, because removing padding from them has
// no meaning. A finite length stops at zero: 10 less 16 gives 0, not -6.
ProposedLength inset(ProposedLength length, double amount) {
    if (!finite(length)) return length;
    return std::max(0.0, *length - amount);
}

// The minimum is applied last, so it wins when the limits cross: a minimum of 50 with a maximum of
// 30 gives 50. An unproposed length stays unproposed instead of turning into a limit.
ProposedLength clampProposal(ProposedLength value, std::optional<double> minimum, std::optional<double> maximum) {
    if (!value) return value;
    double result = *value;
    if (maximum) result = std::min(result, *maximum);
    if (minimum) result = std::max(result, *minimum);
    return result;
}

// One axis of a flexible frame before its child is measured: either the answer is already known,
// or the proposal tells what to ask the child.
struct FlexibleAxis {
    std::optional<double> decided;  // the frame's size without asking the child
    ProposedLength childProposal;
};

// An axis is settled without the child in two cases: a proposal with both limits, as 300 within 50
// to 200 gives 200, or no proposal but an ideal. The child's proposal is filled in even then,
// since the other axis may still need the child measured.
FlexibleAxis flexibleAxis(ProposedLength proposal, std::optional<double> minimum, std::optional<double> ideal,
                          std::optional<double> maximum) {
    if (proposal && minimum && maximum) return {std::max(*minimum, std::min(*proposal, *maximum)), proposal};
    if (!proposal && ideal) return {*ideal, ideal};
    // Here a proposal comes with at most one limit, which bounds what the child is offered;
    // without a proposal the child is asked for its own size.
    return {std::nullopt, clampProposal(proposal ? proposal : ideal, minimum, maximum)};
}

// Combines the child's answer with the limits on an axis left undecided. The order of min and max
// differs per case, because a lone minimum lets the frame hug its child while a lone maximum makes
// it grow.
double flexibleFinal(const FlexibleAxis& axis, double child, std::optional<double> minimum, std::optional<double> maximum) {
    if (axis.decided) return *axis.decided;
    // With a minimum of 100 and an offer of 300, a child of 40 gives 100, one of 150 gives 150 and
    // one of 400 is cut to 300. Unproposed, the infinite fallback leaves the child's length uncut.
    if (minimum && !maximum) return std::max(std::min(axis.childProposal.value_or(infinity), child), *minimum);
    // With a maximum of 200 and an offer of 300, the child was offered 200, so a child of 50 still
    // gives a frame of 200. Unproposed, the negative infinity drops out and the frame is the
    // child's 50.
    if (maximum && !minimum) return std::min(std::max(axis.childProposal.value_or(-infinity), child), *maximum);
    // Reached only when the axis is unproposed and has no ideal; any other mix with both limits
    // was decided earlier.
    if (minimum && maximum) return std::max(*minimum, std::min(child, *maximum));
    return child;
}

// Placement proposes the final size, except that an unproposed axis stays unproposed while the
// size is strictly inside the frame's limits and no ideal was given.
ProposedLength flexiblePlacementProposal(ProposedLength proposal, double finalSize, std::optional<double> minimum,
                                         std::optional<double> ideal, std::optional<double> maximum) {
    // With only a maximum of 200, a final size of 120 keeps the axis unproposed, while a final
    // size of 200 means the limit took hold, so the child must be offered 200 to fit it.
    if (!proposal && !ideal && (!minimum || finalSize > *minimum) && (!maximum || finalSize < *maximum)) {
        return std::nullopt;
    }
    return finalSize;
}

// The node's kind must match the payload asked for, as std::get throws on any other alternative.
// Placeholder empty nodes have no source and must not be passed here.
template <typename Payload>
const Payload& payloadOf(const LayoutNode& node) {
    return std::get<Payload>(node.source->payload);
}

}  // namespace

double symbolSide(double pointSize) { return pointSize * 1.2; }

// The offset turns negative when the child is larger than its container: centring 140 in 100 gives
// -20, so the child sticks out equally on both sides.
double alignmentOffset(HorizontalAlignment alignment, double container, double child) {
    switch (alignment) {
        case HorizontalAlignment::leading: return 0;
        case HorizontalAlignment::center: return (container - child) / 2;
        case HorizontalAlignment::trailing: return container - child;
    }
    return 0;
}

// Only heights are known here, so both baseline alignments fall back to the bottom edge. Real
// baselines have to come from firstBaseline.
double alignmentOffset(VerticalAlignment alignment, double container, double child) {
    switch (alignment) {
        case VerticalAlignment::top: return 0;
        case VerticalAlignment::center: return (container - child) / 2;
        case VerticalAlignment::bottom:
        case VerticalAlignment::firstTextBaseline:
        case VerticalAlignment::lastTextBaseline: return container - child;
    }
    return 0;
}

Point alignmentOffset(Alignment alignment, Size container, Size child) {
    return {alignmentOffset(alignment.horizontal, container.width, child.width),
            alignmentOffset(alignment.vertical, container.height, child.height)};
}

// The arena is a deque because adding at its end leaves references to existing elements valid.
// Nodes point at each other by raw pointer while the tree is still growing, which a vector would
// break when it reallocates.
LayoutNode& LayoutEngine::make(NodeKind kind, const std::shared_ptr<const Node>& source,
                               const std::shared_ptr<const Environment>& environment) {
    LayoutNode& node = arena_.emplace_back();
    node.kind = kind;
    node.source = source;
    node.environment = environment;
    return node;
}

// Groups directly inside a container dissolve into it, at any nesting depth, and their spacers
// follow the container's axis. Views that resolve to nothing are left out, so they take no slot
// among the children.
void LayoutEngine::resolveChildren(const Node& node, const std::shared_ptr<const Environment>& environment,
                                   Axis spacerAxis, std::vector<LayoutNode*>& into) {
    for (const View& child : node.children) {
        if (child.node().kind == NodeKind::group) {
            resolveChildren(child.node(), environment, spacerAxis, into);
            continue;
        }
        if (LayoutNode* resolved = resolve(child, environment, spacerAxis)) into.push_back(resolved);
    }
}

// Environment, identifier, accessibility, marker and priority modifiers create no node: they
// change what is passed down or write onto the node that comes back. Since the child is resolved
// first, an outer modifier writes last and replaces a value set by an inner one. A null result
// travels up through these modifiers, so each of them checks for it.
LayoutNode* LayoutEngine::resolve(const View& view, const std::shared_ptr<const Environment>& environment,
                                  Axis spacerAxis) {
    const std::shared_ptr<const Node>& source = view.sharedNode();
    const Node& node = *source;
    // Stands in an empty node for a child that resolved to nothing, so that measuring and
    // arranging can use children[0] of a wrapper without a check.
    auto wrapped = [&](const std::shared_ptr<const Environment>& inner) -> LayoutNode* {
        LayoutNode* child = resolve(node.children.at(0), inner, spacerAxis);
        if (!child) child = &make(NodeKind::empty, nullptr, inner);
        return child;
    };
    switch (node.kind) {
        case NodeKind::empty: return nullptr;
        case NodeKind::environment: {
            const auto& changes = std::get<EnvironmentPayload>(node.payload);
            // The inherited environment is shared with siblings and ancestors, so changes go into
            // a copy. Only the values present are overwritten, and since deeper modifiers copy
            // later, the setting nearest to the view wins.
            auto inner = std::make_shared<Environment>(*environment);
            if (changes.font) inner->font = *changes.font;
            if (changes.foreground) inner->foreground = *changes.foreground;
            if (changes.secondaryForeground) inner->secondaryForeground = *changes.secondaryForeground;
            if (changes.symbolRenderingMode) inner->symbolRenderingMode = *changes.symbolRenderingMode;
            if (changes.tint) inner->tint = *changes.tint;
            if (changes.lineLimit) inner->lineLimit = *changes.lineLimit;
            if (changes.minimumScaleFactor) inner->minimumScaleFactor = *changes.minimumScaleFactor;
            if (changes.multilineTextAlignment) inner->multilineTextAlignment = *changes.multilineTextAlignment;
            if (changes.monospacedDigit) inner->monospacedDigit = *changes.monospacedDigit;
            // An outer disabling overrides an inner enabling.
            if (changes.disabled) inner->disabled = environment->disabled || *changes.disabled;
            return resolve(node.children.at(0), inner, spacerAxis);
        }
        case NodeKind::identifier: {
            LayoutNode* child = resolve(node.children.at(0), environment, spacerAxis);
            if (child) child->identifier = std::get<IdentifierPayload>(node.payload).identifier;
            return child;
        }
        case NodeKind::accessibility: {
            LayoutNode* child = resolve(node.children.at(0), environment, spacerAxis);
            // Label and toggle are replaced separately, and only if given: an outer modifier with
            // just a toggle keeps the label set further in.
            const auto& payload = std::get<AccessibilityPayload>(node.payload);
            // The outermost says it: whoever places a view may name it more closely.
            if (child && payload.label) child->accessibilityLabel = payload.label;
            if (child && payload.toggle) child->accessibilityToggle = payload.toggle;
            return child;
        }
        case NodeKind::marker: {
            LayoutNode* child = resolve(node.children.at(0), environment, spacerAxis);
            const auto& marker = std::get<MarkerPayload>(node.payload);
            // Markers add up instead of replacing each other, innermost first.
            if (child) child->markers.push_back(marker.marker);
            if (child && marker.contentTransition) child->contentTransition = *marker.contentTransition;
            return child;
        }
        case NodeKind::layoutPriority: {
            LayoutNode* child = resolve(node.children.at(0), environment, spacerAxis);
            // This also replaces the negative infinity a spacer starts with, so a spacer can be
            // given an ordinary priority.
            if (child) child->priority = std::get<LayoutPriorityPayload>(node.payload).priority;
            return child;
        }
        case NodeKind::hitTesting: {
            auto inner = environment;
            // Only disabling changes the environment. An inner modifier that enables hit testing
            // therefore cannot undo an outer one that disabled it.
            if (std::get<HitTestingPayload>(node.payload).hitTesting == HitTesting::disabled) {
                auto changed = std::make_shared<Environment>(*environment);
                changed->allowsHitTesting = false;
                inner = changed;
            }
            LayoutNode& result = make(node.kind, source, inner);
            result.children.push_back(wrapped(inner));
            return &result;
        }
        case NodeKind::group: {
            // A group gets here when it is not a direct child of a container, for example under a
            // modifier. It then needs one node to carry its children and is laid out as a zstack,
            // though its source is still the group's.
            LayoutNode& result = make(NodeKind::zstack, source, environment);
            resolveChildren(node, environment, Axis::both, result.children);
            return &result;
        }
        case NodeKind::hstack:
        case NodeKind::vstack:
        case NodeKind::zstack:
        case NodeKind::lazyVGrid: {
            LayoutNode& result = make(node.kind, source, environment);
            // The direction is handed down to spacers, even those wrapped in modifiers, so that
            // they stretch only along the stack. Zstacks and grids have no single direction and
            // pass both.
            const Axis axis = node.kind == NodeKind::hstack   ? Axis::horizontal
                              : node.kind == NodeKind::vstack ? Axis::vertical
                                                              : Axis::both;
            resolveChildren(node, environment, axis, result.children);
            return &result;
        }
        case NodeKind::spacer: {
            LayoutNode& result = make(node.kind, source, environment);
            result.spacerAxis = spacerAxis;
            // Ranks a spacer below every view with a finite priority.
            result.priority = -infinity;
            return &result;
        }
        case NodeKind::overlay:
        case NodeKind::background:
        case NodeKind::containerBackground: {
            LayoutNode& result = make(node.kind, source, environment);
            // The order is fixed: children[0] is the primary content that sets the size,
            // children[1] the decoration. Both slots are filled even for empty views, since
            // arranging reads both.
            result.children.push_back(wrapped(environment));
            LayoutNode* secondary = resolve(node.children.at(1), environment, Axis::both);
            result.children.push_back(secondary ? secondary : &make(NodeKind::empty, nullptr, environment));
            return &result;
        }
        default: break;
    }
    // Leaves and the remaining wrappers share this path. A wrapper such as a frame or padding
    // keeps its node even around an empty view, so it still takes up its own space.
    LayoutNode& result = make(node.kind, source, environment);
    if (!node.children.empty()) result.children.push_back(wrapped(environment));
    return &result;
}

// The memo is searched in order for an equal proposal. Entries are not dropped, so a node's
// children, environment and payload must stay unchanged once it has been measured.
Size LayoutEngine::size(LayoutNode& node, ProposedSize proposal) {
    for (const auto& measured : node.memo) {
        if (measured.proposal == proposal) {
            ++statistics.cacheHits;
            return measured.size;
        }
    }
    ++statistics.measurements;
    Size result = measure(node, proposal);
    node.memo.push_back({proposal, result});
    return result;
}

// Goes straight to the text engine without the node's memo, because callers also need the resolved
// text and not just the size.
TextMeasurement LayoutEngine::measureTextNode(const LayoutNode& node, ProposedSize proposal) const {
    const Environment& environment = *node.environment;
    TextRequest request{.content = payloadOf<TextPayload>(node).content,
                        .font = environment.font,
                        .monospacedDigit = environment.monospacedDigit,
                        .lineLimit = environment.lineLimit,
                        .minimumScaleFactor = environment.minimumScaleFactor,
                        .alignment = environment.multilineTextAlignment};
    return measureText(request, proposal);
}

LayoutNode* LayoutEngine::readerContent(LayoutNode& node, Size size) {
    // A stored null counts as known too: a builder that produced nothing for a size is not run
    // again for it.
    for (auto& [known, content] : node.readerContent) {
        if (known == size) return content;
    }
    const auto& builder = payloadOf<GeometryReaderPayload>(node).content;
    // Content is built per size and inherits the reader's own environment. Its nodes join the same
    // arena.
    LayoutNode* content = builder ? resolve(builder(size), node.environment, Axis::both) : nullptr;
    node.readerContent.emplace_back(size, content);
    return content;
}

// Works out a size without looking in the memo for this node; go through size() so that repeated
// proposals stay cheap.
Size LayoutEngine::measure(LayoutNode& node, ProposedSize proposal) {
    switch (node.kind) {
        case NodeKind::empty: return {};
        case NodeKind::color:
        case NodeKind::shape:
        case NodeKind::gradient:
        case NodeKind::geometryReader:
            // These fill whatever they are offered, even an infinite length, and use 10 on an
            // unproposed axis. A geometry reader is measured without building its content.
            return {leafLength(proposal.width, 10), leafLength(proposal.height, 10)};
        case NodeKind::image: {
            const auto& payload = payloadOf<ImagePayload>(node);
            Size natural = payload.pixels ? Size{static_cast<double>(payload.pixels->width),
                                                 static_cast<double>(payload.pixels->height)}
                                          : Size{};
            if (!payload.resizable) return natural;
            // Each axis is taken on its own, so proportions are not kept: a 40 by 20 image offered
            // a width of 100 and no height becomes 100 by 20. Keeping the shape is the job of an
            // aspectRatio around it.
            return {leafLength(proposal.width, natural.width), leafLength(proposal.height, natural.height)};
        }
        case NodeKind::symbol: {
            const double side = symbolSide(node.environment->font.resolvedPointSize());
            return {side, side};
        }
        case NodeKind::text: return measureTextNode(node, proposal).size;
        case NodeKind::timerText: {
            // Reports the full width offered and aligns its digits inside it.
            TextRequest request{.content = "0:00", .font = node.environment->font, .monospacedDigit = true,
                                .lineLimit = 1};
            TextMeasurement sample = measureText(request, {});
            // An infinite width counts as no offer and gives the sample's width. The height is one
            // line, whatever was proposed.
            return {finite(proposal.width) ? *proposal.width : sample.size.width, sample.size.height};
        }
        case NodeKind::progress:
            return {leafLength(proposal.width, 10), progressBarHeight};
        case NodeKind::spacer: {
            const double minLength = payloadOf<SpacerPayload>(node).minLength.value_or(8);
            // Along a stack a spacer has no thickness across it, so it cannot widen the stack.
            switch (node.spacerAxis) {
                case Axis::horizontal: return {spacerLength(proposal.width, minLength), 0};
                case Axis::vertical: return {0, spacerLength(proposal.height, minLength)};
                case Axis::both: break;
            }
            return {spacerLength(proposal.width, minLength), spacerLength(proposal.height, minLength)};
        }
        case NodeKind::hstack: return layoutLinearStack(*this, node, proposal, Axis::horizontal).size;
        case NodeKind::vstack: return layoutLinearStack(*this, node, proposal, Axis::vertical).size;
        // No final size exists yet while measuring; arrange passes the one found here.
        case NodeKind::zstack: return layoutZStack(*this, node, proposal, std::nullopt).size;
        case NodeKind::lazyVGrid: return layoutGrid(*this, node, proposal, std::nullopt).size;
        case NodeKind::frame: {
            const auto& frame = payloadOf<FramePayload>(node);
            // With both sides fixed the child has no say, so it is not measured at this point.
            if (frame.width && frame.height) return {*frame.width, *frame.height};
            Size child = size(*node.children[0], {frame.width ? frame.width : proposal.width,
                                                  frame.height ? frame.height : proposal.height});
            // A fixed side is reported even if the child came out larger; the child then overflows
            // the frame.
            return {frame.width.value_or(child.width), frame.height.value_or(child.height)};
        }
        case NodeKind::flexibleFrame: {
            const FlexibleFrame& frame = payloadOf<FlexibleFramePayload>(node).frame;
            FlexibleAxis horizontal = flexibleAxis(proposal.width, frame.minWidth, frame.idealWidth, frame.maxWidth);
            FlexibleAxis vertical = flexibleAxis(proposal.height, frame.minHeight, frame.idealHeight, frame.maxHeight);
            Size child;
            // The child is measured only if an axis depends on it. Otherwise its size stays zero,
            // which flexibleFinal ignores for decided axes.
            if (!horizontal.decided || !vertical.decided) {
                child = size(*node.children[0], {horizontal.childProposal, vertical.childProposal});
            }
            return {flexibleFinal(horizontal, child.width, frame.minWidth, frame.maxWidth),
                    flexibleFinal(vertical, child.height, frame.minHeight, frame.maxHeight)};
        }
        case NodeKind::padding: {
            const EdgeInsets& insets = payloadOf<PaddingPayload>(node).insets;
            // With insets of 10 on both sides and 100 offered, the child is offered 80; if it
            // takes 70 the node reports 90. Offered only 10, the child gets 0 and the node is
            // still at least 20 wide.
            Size child = size(*node.children[0], {inset(proposal.width, insets.leading + insets.trailing),
                                                  inset(proposal.height, insets.top + insets.bottom)});
            return {child.width + insets.leading + insets.trailing, child.height + insets.top + insets.bottom};
        }
        case NodeKind::fixedSize: {
            const Axis axes = payloadOf<FixedSizePayload>(node).axes;
            return size(*node.children[0], {contains(axes, Axis::horizontal) ? std::nullopt : proposal.width,
                                            contains(axes, Axis::vertical) ? std::nullopt : proposal.height});
        }
        case NodeKind::aspectRatio: {
            const auto& aspect = payloadOf<AspectRatioPayload>(node);
            if (!proposal.width && !proposal.height) return size(*node.children[0], proposal);
            Size ratioSize{1, 1};
            if (aspect.ratio) {
                ratioSize = {*aspect.ratio, 1};
            } else {
                // Without an explicit ratio, the child's own unproposed size supplies the
                // proportions.
                ratioSize = size(*node.children[0], {});
            }
            // A zero or negative side would make the division below meaningless, so the proposal
            // goes to the child untouched.
            if (ratioSize.width <= 0 || ratioSize.height <= 0) return size(*node.children[0], proposal);
            std::optional<double> scale;
            // Collects the scale for each proposed axis; fit keeps the smaller, fill the larger.
            // For a ratio of 2 offered 100 by 100 the candidates are 50 and 100, so fit proposes
            // 100 by 50 and fill 200 by 100. With one axis proposed, that axis alone decides.
            auto consider = [&](ProposedLength offered, double length) {
                if (!offered) return;
                double candidate = *offered / length;
                if (!scale) scale = candidate;
                else scale = aspect.mode == ContentMode::fit ? std::min(*scale, candidate) : std::max(*scale, candidate);
            };
            consider(proposal.width, ratioSize.width);
            consider(proposal.height, ratioSize.height);
            // The scale is set, since the case with neither axis proposed returned earlier. The
            // result is the child's answer, which may differ from the box it was offered.
            return size(*node.children[0], {ratioSize.width * *scale, ratioSize.height * *scale});
        }
        default:
            if (takesChildSize(node.kind)) return size(*node.children[0], proposal);
            break;
    }
    return node.children.empty() ? Size{} : size(*node.children[0], proposal);
}

// Expects the proposal the node was measured with and the size that came out of it; other values
// can place children differently from how they were measured. Offsets are relative to this node.
std::vector<ChildPlacement> LayoutEngine::arrange(LayoutNode& node, ProposedSize proposal, Size finalSize) {
    switch (node.kind) {
        case NodeKind::hstack: return layoutLinearStack(*this, node, proposal, Axis::horizontal).placements;
        case NodeKind::vstack: return layoutLinearStack(*this, node, proposal, Axis::vertical).placements;
        case NodeKind::zstack: return layoutZStack(*this, node, proposal, finalSize).placements;
        case NodeKind::lazyVGrid: return layoutGrid(*this, node, proposal, finalSize).placements;
        case NodeKind::geometryReader: {
            LayoutNode* content = readerContent(node, finalSize);
            if (!content) return {};
            // The content is offered the whole reader but sits at its top leading corner, not
            // centred.
            return {{content, {finalSize.width, finalSize.height}, {0, 0}}};
        }
        case NodeKind::frame: {
            const auto& frame = payloadOf<FramePayload>(node);
            ProposedSize childProposal{frame.width ? frame.width : proposal.width,
                                       frame.height ? frame.height : proposal.height};
            Size child = size(*node.children[0], childProposal);
            // The child is aligned within the frame's reported size: 40 wide and centred in 100,
            // it starts at 30.
            return {{node.children[0], childProposal, alignmentOffset(frame.alignment, finalSize, child)}};
        }
        case NodeKind::flexibleFrame: {
            const FlexibleFrame& frame = payloadOf<FlexibleFramePayload>(node).frame;
            ProposedSize childProposal{
                flexiblePlacementProposal(proposal.width, finalSize.width, frame.minWidth, frame.idealWidth, frame.maxWidth),
                flexiblePlacementProposal(proposal.height, finalSize.height, frame.minHeight, frame.idealHeight,
                                          frame.maxHeight)};
            // The proposal here can differ from the one used in measuring, so the child may answer
            // with a new size; the alignment has to use this one.
            Size child = size(*node.children[0], childProposal);
            return {{node.children[0], childProposal, alignmentOffset(frame.alignment, finalSize, child)}};
        }
        case NodeKind::padding: {
            const EdgeInsets& insets = payloadOf<PaddingPayload>(node).insets;
            ProposedSize childProposal{inset(proposal.width, insets.leading + insets.trailing),
                                       inset(proposal.height, insets.top + insets.bottom)};
            return {{node.children[0], childProposal, {insets.leading, insets.top}}};
        }
        case NodeKind::fixedSize: {
            const Axis axes = payloadOf<FixedSizePayload>(node).axes;
            // The same axes are left unproposed as in measuring, so the child keeps the size it
            // reported.
            return {{node.children[0],
                     {contains(axes, Axis::horizontal) ? std::nullopt : proposal.width,
                      contains(axes, Axis::vertical) ? std::nullopt : proposal.height},
                     {0, 0}}};
        }
        case NodeKind::aspectRatio: {
            // The child chose the size this node reports; propose it again and centre it.
            ProposedSize childProposal{finalSize.width, finalSize.height};
            Size child = size(*node.children[0], childProposal);
            return {{node.children[0], childProposal, alignmentOffset(Alignment::center, finalSize, child)}};
        }
        case NodeKind::overlay:
        case NodeKind::background:
        case NodeKind::containerBackground: {
            const Alignment alignment = payloadOf<DecorationPayload>(node).alignment;
            // The decoration is offered the primary's size and has no influence on it, while the
            // primary keeps the original proposal so that it comes out as measured.
            ProposedSize secondaryProposal{finalSize.width, finalSize.height};
            Size secondary = size(*node.children[1], secondaryProposal);
            ChildPlacement primaryPlacement{node.children[0], proposal, {0, 0}};
            ChildPlacement secondaryPlacement{node.children[1], secondaryProposal,
                                              alignmentOffset(alignment, finalSize, secondary)};
            // Children are listed back to front.
            if (node.kind == NodeKind::overlay) return {primaryPlacement, secondaryPlacement};
            return {secondaryPlacement, primaryPlacement};
        }
        default: break;
    }
    // Remaining kinds hand their proposal to each child at the origin; leaves have no children and
    // return an empty list.
    std::vector<ChildPlacement> placements;
    for (LayoutNode* child : node.children) placements.push_back({child, proposal, {0, 0}});
    return placements;
}

// The first child's baseline, where the node places it.
double LayoutEngine::childBaseline(LayoutNode& node, ProposedSize proposal, Size nodeSize) {
    for (const ChildPlacement& placement : arrange(node, proposal, nodeSize)) {
        // The first child need not be the first placement: a background lists its decoration ahead
        // of the primary content.
        if (placement.child != node.children[0]) continue;
        Size child = size(*placement.child, placement.proposal);
        // The child's baseline is moved by its offset: a text baseline at 14 inside a top padding
        // of 10 gives 24.
        return placement.offset.y + firstBaseline(*placement.child, placement.proposal, child);
    }
    return nodeSize.height;
}

// Calls itself through childBaseline until it meets a text. Kinds not handled here, such as
// stacks, images and aspectRatio, use their bottom edge as the baseline.
double LayoutEngine::firstBaseline(LayoutNode& node, ProposedSize proposal, Size nodeSize) {
    switch (node.kind) {
        case NodeKind::text: return measureTextNode(node, proposal).resolved->baseline;
        case NodeKind::padding:
        case NodeKind::frame:
        case NodeKind::flexibleFrame:
        case NodeKind::fixedSize: return childBaseline(node, proposal, nodeSize);
        default:
            if (takesChildSize(node.kind)) return childBaseline(node, proposal, nodeSize);
            break;
    }
    return nodeSize.height;
}

}  // namespace orvel::ui
