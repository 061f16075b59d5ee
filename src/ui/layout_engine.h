/*
 * Declares the node tree that layout works on, the engine that builds and measures it, and the
 * stack and grid functions the engine calls. Control passes both ways: the engine hands hstack,
 * vstack, zstack and grid nodes to those functions together with itself, so they can size the
 * children through it. The engine owns the nodes, and pointers to them are good only as long as it
 * lives.
 */
#pragma once
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/layout.h"
#include "ui/text_engine.h"
#include "ui/view.h"
#include "ui/view_node.h"

// The layout engine's own tree: one node per view occurrence, with the inherited environment
// resolved and the per-proposal memo of its size.
namespace orvel::ui {

// Settings inherited down the view tree. Nodes share one instance through pointers to const, so a
// change is made on a copy.
struct Environment {
    Font font = Font::textStyle(TextStyle::body);
    Color foreground = Color::black();
    // Empty until some enclosing modifier sets it.
    std::optional<Color> secondaryForeground{};
    SymbolRenderingMode symbolRenderingMode = SymbolRenderingMode::monochrome;
    Color tint = Color::systemBlue;
    std::optional<int> lineLimit{};
    double minimumScaleFactor = 1;
    TextAlignment multilineTextAlignment = TextAlignment::leading;
    bool monospacedDigit = false;
    bool disabled = false;
    bool allowsHitTesting = true;
};

// Children are raw pointers into the engine's arena and own nothing. The source is null for
// placeholders that stand in for an empty view.
struct LayoutNode {
    NodeKind kind = NodeKind::empty;
    std::shared_ptr<const Node> source{};
    std::shared_ptr<const Environment> environment{};
    std::vector<LayoutNode*> children{};
    // Read only when the node is a spacer.
    Axis spacerAxis = Axis::both;
    double priority = 0;
    std::optional<std::string> identifier{};
    std::vector<std::string> markers{};
    ContentTransition contentTransition = ContentTransition::identity;
    std::optional<std::string> accessibilityLabel{};
    std::optional<AccessibilityToggle> accessibilityToggle{};

    struct Measured {
        ProposedSize proposal;
        Size size;
    };
    // One entry per distinct proposal, searched from the front.
    std::vector<Measured> memo{};
    // Geometry reader content by the size it was built for; a null pointer records that there was
    // none.
    std::vector<std::pair<Size, LayoutNode*>> readerContent{};
};

// Carries the proposal, not a size: ask the engine for the child's size under this proposal.
struct ChildPlacement {
    LayoutNode* child = nullptr;
    ProposedSize proposal{};
    Point offset{};  // from the parent's origin
};

// Call resolve first, then size with a proposal, then arrange with that proposal and the resulting
// size.
class LayoutEngine {
public:
    explicit LayoutEngine(const LayoutOptions& options) : options_(options) {}

    // Nothing for an empty view (and wrappers of one), so containers can skip it.
    LayoutNode* resolve(const View& view, const std::shared_ptr<const Environment>& environment, Axis spacerAxis);
    Size size(LayoutNode& node, ProposedSize proposal);
    std::vector<ChildPlacement> arrange(LayoutNode& node, ProposedSize proposal, Size size);
    double firstBaseline(LayoutNode& node, ProposedSize proposal, Size size);
    double childBaseline(LayoutNode& node, ProposedSize proposal, Size size);
    TextMeasurement measureTextNode(const LayoutNode& node, ProposedSize proposal) const;
    LayoutNode* readerContent(LayoutNode& node, Size size);

    // Counted by size(): a memo hit or a new measurement.
    LayoutStatistics statistics{};
    const LayoutOptions& options() const { return options_; }

private:
    Size measure(LayoutNode& node, ProposedSize proposal);
    LayoutNode& make(NodeKind kind, const std::shared_ptr<const Node>& source,
                     const std::shared_ptr<const Environment>& environment);
    void resolveChildren(const Node& node, const std::shared_ptr<const Environment>& environment, Axis spacerAxis,
                         std::vector<LayoutNode*>& into);

    LayoutOptions options_;
    std::deque<LayoutNode> arena_;
};

// Layout of stacks and grids (stack_layout.cpp).
struct StackResult {
    Size size{};
    std::vector<ChildPlacement> placements{};
};
StackResult layoutLinearStack(LayoutEngine& engine, LayoutNode& node, ProposedSize proposal, Axis axis);
// The final size is empty while measuring and given while arranging; the same holds for the grid.
StackResult layoutZStack(LayoutEngine& engine, LayoutNode& node, ProposedSize proposal, std::optional<Size> finalSize);
StackResult layoutGrid(LayoutEngine& engine, LayoutNode& node, ProposedSize proposal, std::optional<Size> finalSize);

double alignmentOffset(HorizontalAlignment alignment, double container, double child);
double alignmentOffset(VerticalAlignment alignment, double container, double child);
Point alignmentOffset(Alignment alignment, Size container, Size child);

// The symbol image's square side for a font size.
double symbolSide(double pointSize);
// The linear progress bar's height.
inline constexpr double progressBarHeight = 4;

}  // namespace orvel::ui
