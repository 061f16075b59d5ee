/*
 * Builds the immutable node trees behind views. A builder makes a node from a kind and a payload;
 * a modifier makes a new node around the view it is called on, which stays as it was and is
 * shared, not copied. Chained calls therefore nest outwards: text("a").padding(4).opacity(0.5) is
 * an opacity node holding a padding node holding the text, and another order gives another tree.
 * Nothing is measured or drawn here; arguments are stored as given for the code that later reads
 * the nodes.
 */
#include "ui/view.h"

#include <utility>

#include "ui/view_node.h"

namespace orvel::ui {
namespace {

// Each new node in this file is made here, apart from the shared empty one. The node can be
// changed only until it is turned into a pointer to const on return; after that, views may share
// it freely. The kind and the payload type must belong together, which is not checked: a reader
// calling std::get for the kind would throw on a mismatch.
View makeView(NodeKind kind, NodePayload payload, std::vector<View> children = {}) {
    auto node = std::make_shared<Node>();
    node->kind = kind;
    node->payload = std::move(payload);
    node->children = std::move(children);
    return View(std::shared_ptr<const Node>(std::move(node)));
}

// Putting the child in the list copies only its shared pointer, so wrapping costs one new node
// however large the subtree is.
View wrap(const View& child, NodeKind kind, NodePayload payload) { return makeView(kind, std::move(payload), {child}); }

// All empty views share this one node, whose default kind is empty. Being a local static, it is
// made on first use, so views built during static initialisation work too, and the language makes
// that first use thread-safe.
const std::shared_ptr<const Node>& emptyNode() {
    static const std::shared_ptr<const Node> node = std::make_shared<Node>();
    return node;
}

// Fields the caller does not name stay unset and are inherited from further out. For a replacing
// field the node nearest the content wins: in x.lineLimit(1).lineLimit(3) the outer node sets 3,
// the inner one replaces it, and x gets 1.
View withEnvironment(const View& child, EnvironmentPayload environment) {
    return wrap(child, NodeKind::environment, std::move(environment));
}

}  // namespace

View::View() : node_(emptyNode()) {}
// A null pointer becomes the empty node, so node() can dereference without a test. A view that has
// been moved from does hold null, and must be assigned again before it is read.
View::View(std::shared_ptr<const Node> node) : node_(node ? std::move(node) : emptyNode()) {}
// The fill keeps its default, foreground, so no colour is fixed here.
View::View(Shape shape) : View(makeView(NodeKind::shape, ShapePayload{.shape = shape})) {}

// Looks at the outermost node only: emptyView().padding(4) is a padding node and so not empty, and
// neither is a group without children.
bool View::isEmpty() const { return node_->kind == NodeKind::empty; }

View View::frame(std::optional<double> width, std::optional<double> height, Alignment alignment) const {
    return wrap(*this, NodeKind::frame, FramePayload{width, height, alignment});
}
View View::frame(const FlexibleFrame& frame) const {
    return wrap(*this, NodeKind::flexibleFrame, FlexibleFramePayload{frame});
}
// Edges is a set of flags, tested one by one. Edges outside the set keep the default inset, so the
// payload holds all four sides.
View View::padding(Edge edges, double length) const {
    EdgeInsets insets;
    if (contains(edges, Edge::top)) insets.top = length;
    if (contains(edges, Edge::leading)) insets.leading = length;
    if (contains(edges, Edge::bottom)) insets.bottom = length;
    if (contains(edges, Edge::trailing)) insets.trailing = length;
    return wrap(*this, NodeKind::padding, PaddingPayload{insets});
}
View View::padding(double length) const { return padding(Edge::all, length); }
// The view itself must come first, since readers tell the two children apart by position. Empty
// content is still added, so there are two children in any case.
View View::overlay(View content, Alignment alignment) const {
    return makeView(NodeKind::overlay, DecorationPayload{alignment}, {*this, std::move(content)});
}
View View::background(View content, Alignment alignment) const {
    return makeView(NodeKind::background, DecorationPayload{alignment}, {*this, std::move(content)});
}
// The placement has a single possible value, so it is not stored in the node.
View View::containerBackground(View background, ContainerBackgroundPlacement, Alignment alignment) const {
    return makeView(NodeKind::containerBackground, DecorationPayload{alignment}, {*this, std::move(background)});
}
View View::fixedSize(Axis axes) const { return wrap(*this, NodeKind::fixedSize, FixedSizePayload{axes}); }
View View::aspectRatio(std::optional<double> ratio, ContentMode mode) const {
    return wrap(*this, NodeKind::aspectRatio, AspectRatioPayload{ratio, mode});
}
// No ratio is given, only the mode; the payload keeps it absent so that layout can tell this from
// an explicit ratio.
View View::scaledToFill() const { return aspectRatio(std::nullopt, ContentMode::fill); }
View View::scaledToFit() const { return aspectRatio(std::nullopt, ContentMode::fit); }
View View::layoutPriority(double priority) const {
    return wrap(*this, NodeKind::layoutPriority, LayoutPriorityPayload{priority});
}

// Unlike the other modifiers, this one makes a changed copy of the image node instead of wrapping
// it. It must come directly after image(): image(p).resizable().clipped() sets the flag, while
// image(p).clipped().resizable() finds a clip node on top and returns the view unchanged.
View View::resizable(ResizingMode) const {
    if (node_->kind != NodeKind::image) return *this;
    // A copy, because the node is const and may be shared with other views. The pixels are held by
    // pointer and are not duplicated.
    auto payload = std::get<ImagePayload>(node_->payload);
    payload.resizable = true;
    return makeView(NodeKind::image, std::move(payload));
}

View View::clipped() const { return wrap(*this, NodeKind::clip, ClipPayload{rectangle()}); }
View View::clipShape(Shape shape) const { return wrap(*this, NodeKind::clip, ClipPayload{shape}); }
View View::shadow(Color color, double radius, double x, double y) const {
    return wrap(*this, NodeKind::shadow, ShadowPayload{color, radius, x, y});
}
View View::blur(double radius, BlurOpacity opacity) const {
    return wrap(*this, NodeKind::blur, BlurPayload{radius, opacity});
}
View View::scaleEffect(double scale) const { return wrap(*this, NodeKind::scaleEffect, ScalePayload{scale}); }
View View::opacity(double opacity) const { return wrap(*this, NodeKind::opacity, OpacityPayload{opacity}); }

View View::font(Font font) const { return withEnvironment(*this, {.font = font}); }
View View::foregroundColor(Color color) const { return withEnvironment(*this, {.foreground = color}); }
// Sets both layers in one node; foregroundColor sets the first only and leaves the second
// inherited.
View View::foregroundStyle(Color primary, Color secondary) const {
    return withEnvironment(*this, {.foreground = primary, .secondaryForeground = secondary});
}
View View::symbolRenderingMode(SymbolRenderingMode mode) const {
    return withEnvironment(*this, {.symbolRenderingMode = mode});
}
View View::tint(Color color) const { return withEnvironment(*this, {.tint = color}); }
View View::lineLimit(int lines) const { return withEnvironment(*this, {.lineLimit = lines}); }
View View::minimumScaleFactor(double factor) const { return withEnvironment(*this, {.minimumScaleFactor = factor}); }
View View::multilineTextAlignment(TextAlignment alignment) const {
    return withEnvironment(*this, {.multilineTextAlignment = alignment});
}
View View::monospacedDigit() const { return withEnvironment(*this, {.monospacedDigit = true}); }
View View::disabled(ControlEnablement enablement) const {
    // Only a disabling takes effect inside an outer disabling: the outer one wins.
    return withEnvironment(*this, {.disabled = enablement == ControlEnablement::disabled});
}
View View::buttonStyle(ButtonStyle style) const { return withEnvironment(*this, {.buttonStyle = style}); }

View View::allowsHitTesting(HitTesting hitTesting) const {
    return wrap(*this, NodeKind::hitTesting, HitTestingPayload{hitTesting});
}
View View::contentShape(Shape shape) const { return wrap(*this, NodeKind::contentShape, ContentShapePayload{shape}); }

// Stores the transition as a value next to its marker string, so a reader need not parse the
// string. The other markers below leave that field unset.
View View::contentTransition(ContentTransition transition) const {
    return wrap(*this, NodeKind::marker,
                MarkerPayload{transition == ContentTransition::symbolEffectReplace ? "contentTransition.replace"
                                                                                  : "contentTransition.identity",
                              transition});
}
View View::widgetAccentable() const { return wrap(*this, NodeKind::marker, MarkerPayload{"widgetAccentable"}); }
View View::widgetAccentedRenderingMode(AccentedRenderingMode mode) const {
    return wrap(*this, NodeKind::marker,
                MarkerPayload{mode == AccentedRenderingMode::fullColor ? "widgetAccentedRenderingMode.fullColor"
                                                                       : "widgetAccentedRenderingMode.accented"});
}
// This and accessibilityToggle each set one field in a node of the same kind. Using both gives two
// nested nodes, so a reader has to combine them instead of stopping at the first.
View View::accessibilityLabel(std::string label) const {
    return wrap(*this, NodeKind::accessibility, AccessibilityPayload{.label = std::move(label)});
}
View View::accessibilityToggle(AccessibilityToggleKind kind, ToggleState state) const {
    return wrap(*this, NodeKind::accessibility, AccessibilityPayload{.toggle = AccessibilityToggle{kind, state}});
}
View View::id(std::string identifier) const {
    return wrap(*this, NodeKind::identifier, IdentifierPayload{std::move(identifier)});
}

// The three stacks share one payload type. Only the alignment that belongs to the kind is filled
// in; the others keep their defaults and mean nothing here. Absent spacing is not the same as 0,
// which asks for no gap.
View hstack(VerticalAlignment alignment, std::optional<double> spacing, std::vector<View> children) {
    return makeView(NodeKind::hstack, StackPayload{.vertical = alignment, .spacing = spacing}, std::move(children));
}
View hstack(std::vector<View> children) { return hstack(VerticalAlignment::center, std::nullopt, std::move(children)); }
View vstack(HorizontalAlignment alignment, std::optional<double> spacing, std::vector<View> children) {
    return makeView(NodeKind::vstack, StackPayload{.horizontal = alignment, .spacing = spacing}, std::move(children));
}
View vstack(std::vector<View> children) { return vstack(HorizontalAlignment::center, std::nullopt, std::move(children)); }
View zstack(Alignment alignment, std::vector<View> children) {
    return makeView(NodeKind::zstack, StackPayload{.alignment = alignment}, std::move(children));
}
View zstack(std::vector<View> children) { return zstack(Alignment::center, std::move(children)); }
// Has no settings of its own, hence the monostate payload; its node only carries the children.
View group(std::vector<View> children) { return makeView(NodeKind::group, std::monostate{}, std::move(children)); }
View emptyView() { return View(); }

View spacer(std::optional<double> minLength) { return makeView(NodeKind::spacer, SpacerPayload{minLength}); }

View color(Color color) { return makeView(NodeKind::color, ColorPayload{color}); }
// The fill value tells a reader which of the payload's other fields count, so it has to be set
// together with the colour, gradient or line width it stands for.
View fill(Shape shape, Color color) {
    return makeView(NodeKind::shape, ShapePayload{.shape = shape, .fill = ShapeFill::color, .color = color});
}
View fill(Shape shape, LinearGradient gradient) {
    return makeView(NodeKind::shape,
                    ShapePayload{.shape = shape, .fill = ShapeFill::gradient, .gradient = std::move(gradient)});
}
View strokeBorder(Shape shape, Color color, double lineWidth) {
    return makeView(NodeKind::shape,
                    ShapePayload{.shape = shape, .fill = ShapeFill::strokeBorder, .color = color, .lineWidth = lineWidth});
}
View gradient(LinearGradient gradient) { return makeView(NodeKind::gradient, GradientPayload{std::move(gradient)}); }

View image(std::shared_ptr<const ImagePixels> pixels) {
    return makeView(NodeKind::image, ImagePayload{std::move(pixels), false});
}
View symbol(std::string name) { return makeView(NodeKind::symbol, SymbolPayload{std::move(name)}); }
View text(std::string content) { return makeView(NodeKind::text, TextPayload{std::move(content)}); }
View timerText(platform::Date start) { return makeView(NodeKind::timerText, TimerTextPayload{start}); }

// Sets value and leaves start and end unset, which marks the fixed form. The numbers are not
// pinned here: progressView(7, 5) stores 7 and 5, and the reader has to limit them.
View progressView(double value, double total) {
    return makeView(NodeKind::progress, ProgressPayload{.value = value, .total = total});
}
// The live form: value stays unset and both dates are set.
View progressView(platform::Date start, platform::Date end) {
    return makeView(NodeKind::progress, ProgressPayload{.start = start, .end = end});
}

// The function is stored, not called. It runs later, when a size is known, so whatever it captures
// by reference must outlive each view that shares this node.
View geometryReader(std::function<View(Size)> content) {
    return makeView(NodeKind::geometryReader, GeometryReaderPayload{std::move(content)});
}

GridItem GridItem::flexible(double minimum, double maximum) { return GridItem{.minimum = minimum, .maximum = maximum}; }

// The items become the node's children in the order given; the columns only describe the grid and
// stay in the payload.
View lazyVGrid(std::vector<GridItem> columns, HorizontalAlignment alignment, std::optional<double> spacing,
               std::vector<View> items) {
    return makeView(NodeKind::lazyVGrid, GridPayload{std::move(columns), alignment, spacing}, std::move(items));
}

// The label is the button's only child, so it can be any view; the intent is kept beside it in the
// payload and nothing is performed here.
View intentButton(platform::Intent intent, View label) {
    return makeView(NodeKind::button, ButtonPayload{std::move(intent)}, {std::move(label)});
}

}  // namespace orvel::ui
