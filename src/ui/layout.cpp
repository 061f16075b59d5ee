/*
 * Turns a view into a flat list of positioned nodes that drawing and hit testing can read without
 * the layout engine. The engine first resolves the view into layout nodes; each node is then sized
 * for a proposal, recorded with its frame and content, and asked to arrange its children, which
 * are placed the same way. Nodes are appended parent first, so links between them are indices into
 * one vector. The two lookups at the end scan that list.
 */
#include "ui/layout.h"

#include <algorithm>

#include "ui/layout_engine.h"

namespace orvel::ui {
namespace {

// Copies what a node needs for drawing and tapping out of its payload and environment. Each case
// reads the payload type that belongs to its kind, as std::get throws on any other; kinds that
// fall to the default keep their fields empty.
void fillContent(const LayoutEngine& engine, const LayoutNode& node, ProposedSize proposal, LaidOutNode& out) {
    const Environment& environment = *node.environment;
    switch (node.kind) {
        case NodeKind::text: {
            // Measured with the same proposal that sized the node, so the resolved text and the
            // truncation flag match its frame.
            TextMeasurement measured = engine.measureTextNode(node, proposal);
            out.text = measured.resolved->content;
            out.fontSize = measured.resolved->pointSize;
            out.truncated = measured.truncated;
            out.color = environment.foreground;
            out.resolvedText = measured.resolved;
            break;
        }
        case NodeKind::timerText: {
            const auto& payload = std::get<TimerTextPayload>(node.source->payload);
            out.timerStart = payload.start;
            out.fontSize = environment.font.resolvedPointSize();
            // The running time is not known at layout, so a sample string resolves the font
            // parameters; only the start date is stored for the timer itself.
            TextRequest sample{.content = "0:00", .font = environment.font, .monospacedDigit = true, .lineLimit = 1,
                               .alignment = environment.multilineTextAlignment};
            out.resolvedText = measureText(sample, {}).resolved;
            out.color = environment.foreground;
            break;
        }
        case NodeKind::symbol:
            out.symbolName = std::get<SymbolPayload>(node.source->payload).name;
            out.fontSize = environment.font.resolvedPointSize();
            out.color = environment.foreground;
            if (environment.symbolRenderingMode == SymbolRenderingMode::palette) {
                // Without a secondary colour of its own, a palette symbol uses the foreground for
                // both layers.
                out.secondaryColor = environment.secondaryForeground.value_or(environment.foreground);
            }
            break;
        case NodeKind::color: out.color = std::get<ColorPayload>(node.source->payload).color; break;
        case NodeKind::shape: {
            const auto& payload = std::get<ShapePayload>(node.source->payload);
            out.shape = payload.shape;
            switch (payload.fill) {
                case ShapeFill::foreground: out.color = environment.foreground; break;
                case ShapeFill::color:
                case ShapeFill::strokeBorder: out.color = payload.color; break;
                case ShapeFill::gradient: out.gradient = payload.gradient; break;
            }
            break;
        }
        case NodeKind::gradient: out.gradient = std::get<GradientPayload>(node.source->payload).gradient; break;
        case NodeKind::progress: {
            const auto& payload = std::get<ProgressPayload>(node.source->payload);
            out.tint = environment.tint;
            // A fixed value wins over a time interval, and an interval needs both ends. With
            // neither, both fields stay empty.
            if (payload.value) {
                out.progressValue = ProgressValue{*payload.value, payload.total};
            } else if (payload.start && payload.end) {
                out.progressInterval = ProgressInterval{*payload.start, *payload.end};
            }
            break;
        }
        case NodeKind::button: out.intent = std::get<ButtonPayload>(node.source->payload).intent; break;
        case NodeKind::clip: out.shape = std::get<ClipPayload>(node.source->payload).shape; break;
        case NodeKind::contentShape: out.shape = std::get<ContentShapePayload>(node.source->payload).shape; break;
        case NodeKind::shadow: out.color = std::get<ShadowPayload>(node.source->payload).color; break;
        default: break;
    }
}

// Appends the node and then its subtree, and returns the node's index. The origin is in root
// coordinates, and the proposal is the one the parent made to this node.
int place(LayoutEngine& engine, LayoutNode& node, Point origin, ProposedSize proposal, int parent, LaidOutTree& tree) {
    const Size size = engine.size(node, proposal);
    const int index = static_cast<int>(tree.nodes.size());
    {
        // This reference must not outlive the block: placing children appends to the same vector,
        // which may move its elements. Later writes therefore go through the index.
        LaidOutNode& out = tree.nodes.emplace_back();
        out.kind = node.kind;
        out.frame = {origin.x, origin.y, size.width, size.height};
        out.parent = parent;
        out.identifier = node.identifier;
        out.accessibilityLabel = node.accessibilityLabel;
        out.accessibilityToggle = node.accessibilityToggle;
        out.markers = node.markers;
        out.contentTransition = node.contentTransition;
        out.source = node.source;
        out.disabled = node.environment->disabled;
        out.allowsHitTesting = node.environment->allowsHitTesting;
        fillContent(engine, node, proposal, out);
    }
    // Offsets are relative to this node: an origin of (10, 20) and an offset of (5, 0) put the
    // child at (15, 20). The chosen size is passed on, since it can differ from the proposal.
    for (const ChildPlacement& placement : engine.arrange(node, proposal, size)) {
        const int child = place(engine, *placement.child,
                                {origin.x + placement.offset.x, origin.y + placement.offset.y}, placement.proposal, index,
                                tree);
        tree.nodes[static_cast<std::size_t>(index)].children.push_back(child);
    }
    // Set once all descendants are appended. A node at 2 with two leaf children at 3 and 4 gets 5,
    // so its subtree is the range from 2 up to but not including 5; a leaf gets its own index plus
    // one.
    tree.nodes[static_cast<std::size_t>(index)].subtreeEnd = static_cast<int>(tree.nodes.size());
    return index;
}

// One immutable default environment, created on first use and shared by later layouts.
std::shared_ptr<const Environment> rootEnvironment() {
    static const auto environment = std::make_shared<const Environment>();
    return environment;
}

}  // namespace

LaidOutTree layoutView(const View& root, Size size, const LayoutOptions& options) {
    LayoutEngine engine(options);
    LaidOutTree tree;
    tree.size = size;
    tree.containerCornerRadius = options.containerCornerRadius;
    LayoutNode* resolved = engine.resolve(root, rootEnvironment(), Axis::both);
    // A view that resolves to nothing still yields one empty node of the full size, so nodes[0]
    // exists for callers. The statistics stay at zero.
    if (!resolved) {
        LaidOutNode& empty = tree.nodes.emplace_back();
        empty.frame = {0, 0, size.width, size.height};
        empty.subtreeEnd = 1;
        return tree;
    }
    const ProposedSize proposal{size.width, size.height};
    const Size chosen = engine.size(*resolved, proposal);
    // The root may choose less than it was offered: 60 × 40 centred in 100 × 100 starts at (20,
    // 30).
    const Point origin = alignmentOffset(Alignment::center, size, chosen);
    place(engine, *resolved, origin, proposal, -1, tree);
    // Copied last, because placing measures nodes too and adds to the counts.
    tree.statistics = engine.statistics;
    return tree;
}

// Resolves and measures with an engine of its own and places nothing; a view that resolves to
// nothing gives a default Size.
Size sizeThatFits(const View& view, ProposedSize proposal, const LayoutOptions& options) {
    LayoutEngine engine(options);
    LayoutNode* resolved = engine.resolve(view, rootEnvironment(), Axis::both);
    return resolved ? engine.size(*resolved, proposal) : Size{};
}

std::vector<int> nodesOfKind(const LaidOutTree& tree, NodeKind kind) {
    std::vector<int> found;
    for (std::size_t index = 0; index < tree.nodes.size(); ++index) {
        if (tree.nodes[index].kind == kind) found.push_back(static_cast<int>(index));
    }
    return found;
}

// Tree order decides between duplicate identifiers, so a parent is found before a descendant with
// the same one.
std::optional<int> findNode(const LaidOutTree& tree, std::string_view identifier) {
    for (std::size_t index = 0; index < tree.nodes.size(); ++index) {
        if (tree.nodes[index].identifier && *tree.nodes[index].identifier == identifier) return static_cast<int>(index);
    }
    return std::nullopt;
}

}  // namespace orvel::ui
