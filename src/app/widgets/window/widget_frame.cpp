/*
 * Turns a now-playing entry into a frame: the laid-out tree, the picture rendered from it, the
 * symbol that may fade and a summary of the content. Layout comes first, since both the rendering
 * and the symbol search read the finished tree. The remaining functions answer questions about
 * entries and trees without changing them.
 */
#include "app/widgets/window/widget_frame.h"

#include <algorithm>
#include <chrono>

#include "views/click_action_layer.h"
#include "views/widget_rendering.h"

namespace orvel::app {
namespace {

std::optional<ReplacedSymbol> findReplacedSymbol(const ui::LaidOutTree& tree) {
    for (std::size_t index = 0; index < tree.nodes.size(); ++index) {
        const ui::LaidOutNode& node = tree.nodes[index];
        if (node.contentTransition != ui::ContentTransition::symbolEffectReplace) continue;
        // The symbol is this node or the first symbol inside it; the fade covers the button around it.
        for (std::size_t inner = index; inner < static_cast<std::size_t>(node.subtreeEnd); ++inner) {
            if (!tree.nodes[inner].symbolName) continue;
            ui::Rect area = node.frame;
            // The nearest button above wins; with none up to the root, whose parent is negative,
            // the area stays the marked node's own frame.
            for (int parent = node.parent; parent >= 0; parent = tree.nodes[static_cast<std::size_t>(parent)].parent) {
                if (tree.nodes[static_cast<std::size_t>(parent)].kind == ui::NodeKind::button) {
                    area = tree.nodes[static_cast<std::size_t>(parent)].frame;
                    break;
                }
            }
            return ReplacedSymbol{*tree.nodes[inner].symbolName, area};
        }
    }
    return std::nullopt;
}

}  // namespace

WidgetFrame buildWidgetFrame(const OrvelNowPlayingEntry& entry, platform::WidgetFamily family, ui::Size size, int scale,
                             Date now) {
    using Clock = std::chrono::steady_clock;
    auto started = Clock::now();
    auto tree = std::make_shared<const ui::LaidOutTree>(layoutWidget(entry, family, size, now, scale));
    // The build time is 0 until the work it measures is done.
    WidgetFrame built{tree, renderWidget(*tree, scale, now), findReplacedSymbol(*tree), {}, 0};
    built.content = {entry.title, std::string(platform::rawValue(entry.state)),
                     built.replacedSymbol ? built.replacedSymbol->name : std::string(), entry.isHostActive};
    built.buildMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    return built;
}

// Compares everything but the date: two entries alike except for dates of 10:00 and 10:05 count as
// the same picture.
bool samePicture(const OrvelNowPlayingEntry& left, const OrvelNowPlayingEntry& right) {
    OrvelNowPlayingEntry undated = left;
    undated.date = right.date;
    return undated == right;
}

bool hasLiveElements(const ui::LaidOutTree& tree) {
    return std::any_of(tree.nodes.begin(), tree.nodes.end(),
                       [](const ui::LaidOutNode& node) { return node.progressInterval || node.timerStart; });
}

bool isClickActionLayer(const ui::LaidOutTree& tree, int node) {
    // An index outside the tree, such as -1, is no layer, and neither is a node without an
    // identifier.
    if (node < 0 || static_cast<std::size_t>(node) >= tree.nodes.size()) return false;
    const std::optional<std::string>& identifier = tree.nodes[static_cast<std::size_t>(node)].identifier;
    return identifier && *identifier == clickActionLayerIdentifier;
}

}  // namespace orvel::app
