#pragma once
#include <optional>
#include <vector>

#include "platform/intents/app_intent.h"
#include "ui/geometry.h"
#include "ui/layout.h"

namespace orvel::ui {

struct ButtonHit {
    int node = -1;  // index of the button in the tree
    Rect frame{};
    platform::Intent intent{};
    bool disabled = false;
};

// Whether the point lies inside the container's outline (the laid-out size with continuous
// corners of the container's radius), where the container is drawn.
bool insideContainerOutline(const LaidOutTree& tree, Point point);

// The frontmost button whose hit area holds the point. Content that is not a button, and
// anything with hit testing off, lets the point through to what lies below; outside the
// container's outline nothing is hit. A disabled button is still hit (it absorbs the tap).
std::optional<ButtonHit> hitTest(const LaidOutTree& tree, Point point);

// The intent a tap at the point runs: the hit button's, unless it is disabled.
std::optional<platform::Intent> intentForTap(const LaidOutTree& tree, Point point);

// Every button, back to front.
std::vector<ButtonHit> allButtons(const LaidOutTree& tree);

}  // namespace orvel::ui
