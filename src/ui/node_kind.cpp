/*
 * Maps each node kind to a fixed text equal to its enumerator's name.
 */
#include "ui/node_kind.h"

namespace orvel::ui {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// kind added to the enum but not here. The views refer to string literals, which last for the
// whole program, so callers may keep them without copying. Renaming an enumerator does not change
// its text by itself; both have to be edited.
std::string_view kindName(NodeKind kind) {
    switch (kind) {
        case NodeKind::empty: return "empty";
        case NodeKind::color: return "color";
        case NodeKind::shape: return "shape";
        case NodeKind::gradient: return "gradient";
        case NodeKind::image: return "image";
        case NodeKind::symbol: return "symbol";
        case NodeKind::text: return "text";
        case NodeKind::timerText: return "timerText";
        case NodeKind::progress: return "progress";
        case NodeKind::spacer: return "spacer";
        case NodeKind::hstack: return "hstack";
        case NodeKind::vstack: return "vstack";
        case NodeKind::zstack: return "zstack";
        case NodeKind::group: return "group";
        case NodeKind::lazyVGrid: return "lazyVGrid";
        case NodeKind::geometryReader: return "geometryReader";
        case NodeKind::button: return "button";
        case NodeKind::frame: return "frame";
        case NodeKind::flexibleFrame: return "flexibleFrame";
        case NodeKind::padding: return "padding";
        case NodeKind::overlay: return "overlay";
        case NodeKind::background: return "background";
        case NodeKind::containerBackground: return "containerBackground";
        case NodeKind::fixedSize: return "fixedSize";
        case NodeKind::aspectRatio: return "aspectRatio";
        case NodeKind::layoutPriority: return "layoutPriority";
        case NodeKind::clip: return "clip";
        case NodeKind::shadow: return "shadow";
        case NodeKind::blur: return "blur";
        case NodeKind::scaleEffect: return "scaleEffect";
        case NodeKind::opacity: return "opacity";
        case NodeKind::environment: return "environment";
        case NodeKind::hitTesting: return "hitTesting";
        case NodeKind::contentShape: return "contentShape";
        case NodeKind::marker: return "marker";
        case NodeKind::identifier: return "identifier";
        case NodeKind::accessibility: return "accessibility";
    }
    // Reached only for a value that matches no enumerator, such as one cast from an integer. It
    // also keeps the function from ending without a return value.
    return "unknown";
}

}  // namespace orvel::ui
