/*
 * Gives the layout, query and render functions bodies that ignore the view, tree and point passed
 * in and return empty or fixed results. The size handed to layoutView is the one input that
 * reaches a result, copied into the tree it returns.
 */
#include "ui/hit_test.h"
#include "ui/layout.h"
#include "ui/render.h"
#include "ui/tree_dump.h"

namespace orvel::ui {
LaidOutTree layoutView(const View&, Size size, const LayoutOptions&) { return LaidOutTree{.size = size}; }
Size sizeThatFits(const View&, ProposedSize, const LayoutOptions&) { return {}; }
std::vector<int> nodesOfKind(const LaidOutTree&, NodeKind) { return {}; }
std::optional<int> findNode(const LaidOutTree&, std::string_view) { return std::nullopt; }
std::string treeDumpJSON(const LaidOutTree&) { return "{}"; }
std::optional<ButtonHit> hitTest(const LaidOutTree&, Point) { return std::nullopt; }
std::optional<platform::Intent> intentForTap(const LaidOutTree&, Point) { return std::nullopt; }
std::vector<ButtonHit> allButtons(const LaidOutTree&) { return {}; }
// Defined before the special members because make_unique and the deletion of state_ both need the
// complete type.
struct RenderedFrame::State {};
RenderedFrame::RenderedFrame() : state_(std::make_unique<State>()) {}
RenderedFrame::~RenderedFrame() = default;
RenderedFrame::RenderedFrame(RenderedFrame&&) noexcept = default;
// A moved-from frame stays usable here, since the accessors below never read state_.
RenderedFrame& RenderedFrame::operator=(RenderedFrame&&) noexcept = default;
int RenderedFrame::pixelWidth() const { return 0; }
int RenderedFrame::pixelHeight() const { return 0; }
double RenderedFrame::scale() const { return 1; }
PixelRGBA RenderedFrame::pixel(int, int) const { return {}; }
RenderedFrame renderTree(const LaidOutTree&, const RenderOptions&) { return {}; }
void redrawLiveElements(RenderedFrame&, const LaidOutTree&, platform::Date) {}
// False on every call, and nothing is written to the path.
bool writePNG(const RenderedFrame&, const std::string&) { return false; }
}  // namespace orvel::ui
