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

// The short name the tree dump uses.
std::string_view kindName(NodeKind kind);

}  // namespace orvel::ui
