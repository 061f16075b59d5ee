#pragma once
#include <string_view>

namespace orvel::ui {

// What a node of the view tree is. Elements first, then containers, then modifiers.
enum class NodeKind {
    empty,
    color,
    shape,
    gradient,
    image,
    symbol,
    text,
    timerText,
    progress,
    spacer,
    hstack,
    vstack,
    zstack,
    group,
    lazyVGrid,
    geometryReader,
    button,
    frame,
    flexibleFrame,
    padding,
    overlay,
    background,
    containerBackground,
    fixedSize,
    aspectRatio,
    layoutPriority,
    clip,
    shadow,
    blur,
    scaleEffect,
    opacity,
    environment,
    hitTesting,
    contentShape,
    marker,
    identifier,
    accessibility,
};

// A modifier that sizes its one child as it is proposed and draws over or around it: its size and
// its first baseline are its child's.
constexpr bool takesChildSize(NodeKind kind) {
    switch (kind) {
        case NodeKind::overlay:
        case NodeKind::background:
        case NodeKind::containerBackground:
        case NodeKind::button:
        case NodeKind::clip:
        case NodeKind::shadow:
        case NodeKind::blur:
        case NodeKind::scaleEffect:
        case NodeKind::opacity:
        case NodeKind::hitTesting:
        case NodeKind::contentShape: return true;
        default: return false;
    }
}

// The short name the tree dump uses.
std::string_view kindName(NodeKind kind);

}  // namespace orvel::ui
