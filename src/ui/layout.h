#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/intents/app_intent.h"
#include "platform/system/date.h"
#include "ui/color.h"
#include "ui/geometry.h"
#include "ui/node_kind.h"
#include "ui/shape.h"
#include "ui/view.h"

namespace orvel::ui {

struct ResolvedText;  // the text's Pango layout parameters, for drawing

struct ProgressValue {
    double value = 0;
    double total = 1;
    friend bool operator==(const ProgressValue&, const ProgressValue&) = default;
};
struct ProgressInterval {
    platform::Date start{};
    platform::Date end{};
    friend bool operator==(const ProgressInterval&, const ProgressInterval&) = default;
};

// One node of a laid-out tree. Frames are in points in the root's coordinates, before any
// scale effect; children are back to front.
struct LaidOutNode {
    NodeKind kind = NodeKind::empty;
    Rect frame{};
    int parent = -1;
    std::vector<int> children{};
    int subtreeEnd = 0;  // one past the last node of this node's subtree

    std::optional<std::string> identifier{};
    std::optional<std::string> accessibilityLabel{};
    std::optional<AccessibilityToggle> accessibilityToggle{};
    std::optional<std::string> text{};       // text and timer text (timer: the format "M:SS")
    std::optional<double> fontSize{};        // points used after shrinking
    bool truncated = false;                // text cut with "…" (or lines left out)
    std::optional<std::string> symbolName{};
    std::optional<Color> color{};            // fill or foreground
    std::optional<Color> secondaryColor{};   // palette symbols, shadow colour
    std::optional<Color> tint{};             // progress
    std::optional<LinearGradient> gradient{};
    std::optional<Shape> shape{};            // shapes, clips, content shapes
    std::optional<platform::Intent> intent{};
    std::optional<ProgressValue> progressValue{};
    std::optional<ProgressInterval> progressInterval{};
    std::optional<platform::Date> timerStart{};
    bool disabled = false;             // buttons, and every node inside a disabled one
    bool allowsHitTesting = true;      // false for a hit-testing-off node and everything inside it
    std::vector<std::string> markers{};  // "widgetAccentable", "contentTransition.replace", …
    // How a window shows a change of this node's content (a symbol) from one frame to the next.
    ContentTransition contentTransition = ContentTransition::identity;

    std::shared_ptr<const Node> source{};  // the view this node came from
    std::shared_ptr<const ResolvedText> resolvedText{};
};

struct LayoutStatistics {
    std::uint64_t measurements = 0;  // size(proposal) computed
    std::uint64_t cacheHits = 0;     // size(proposal) answered from the per-node memo
};

struct LaidOutTree {
    Size size{};                      // the size laid out into
    std::vector<LaidOutNode> nodes{}; // pre-order: a parent before its children; nodes[0] is the root
    LayoutStatistics statistics{};
    double containerCornerRadius = 22;
};

struct LayoutOptions {
    // Corner radius of the container (the widget) for container-relative shapes and the widget clip.
    double containerCornerRadius = 22;
};

// Proposes `size` to the root, centres the root in it and places everything. A pure function
// of the view and the size.
LaidOutTree layoutView(const View& root, Size size, const LayoutOptions& options = {});

// Only the sizing step: what `view` chooses for `proposal`.
Size sizeThatFits(const View& view, ProposedSize proposal, const LayoutOptions& options = {});

// Indices of the nodes of a kind, in tree order.
std::vector<int> nodesOfKind(const LaidOutTree& tree, NodeKind kind);
// The first node with the identifier, if any.
std::optional<int> findNode(const LaidOutTree& tree, std::string_view identifier);

}  // namespace orvel::ui
