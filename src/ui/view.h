#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/intents/app_intent.h"
#include "platform/system/date.h"
#include "ui/color.h"
#include "ui/font.h"
#include "ui/geometry.h"
#include "ui/image_pixels.h"
#include "ui/shape.h"

// Views are immutable values: builder functions make the elements, chained modifiers wrap them,
// and a container holds its children as type-erased `View`s. Copying a View shares its tree.
//
//   vstack(HorizontalAlignment::leading, 8, {
//       text(title).font(Font::textStyle(TextStyle::title3).weight(FontWeight::bold)).lineLimit(1),
//       text(artist).foregroundColor(Color::white(0.72)),
//   }).padding(Edge::all, 14).frame(FlexibleFrame{.maxWidth = infinity, .alignment = Alignment::leading})
namespace orvel::ui {

struct Node;

enum class TextAlignment { leading, center, trailing };
enum class ContentMode { fit, fill };
enum class ResizingMode { stretch };
enum class BlurOpacity { transparent, opaque };
enum class HitTesting { enabled, disabled };
enum class ControlEnablement { enabled, disabled };
enum class ButtonStyle { plain };
enum class ContentTransition { identity, symbolEffectReplace };
enum class AccentedRenderingMode { fullColor, accented };
enum class SymbolRenderingMode { monochrome, palette };
enum class ContainerBackgroundPlacement { widget };

// What a control's state is to a screen reader: a toggle button held in (play while playing)
// or a check (saved).
enum class AccessibilityToggleKind { pressed, checked };
enum class ToggleState { off, on };
struct AccessibilityToggle {
    AccessibilityToggleKind kind = AccessibilityToggleKind::pressed;
    ToggleState state = ToggleState::off;
    friend bool operator==(const AccessibilityToggle&, const AccessibilityToggle&) = default;
};

struct FlexibleFrame {
    std::optional<double> minWidth{};
    std::optional<double> idealWidth{};
    std::optional<double> maxWidth{};
    std::optional<double> minHeight{};
    std::optional<double> idealHeight{};
    std::optional<double> maxHeight{};
    Alignment alignment = Alignment::center;
};

class View {
public:
    // An empty view: it takes no space and stacks skip it (no spacing either side).
    View();
    // A shape filled with the foreground colour.
    View(Shape shape);  // NOLINT(google-explicit-constructor): reads like the platform's shapes

    // Layout modifiers.
    View frame(std::optional<double> width, std::optional<double> height, Alignment alignment = Alignment::center) const;
    View frame(const FlexibleFrame& frame) const;
    View padding(Edge edges, double length) const;
    View padding(double length) const;
    View overlay(View content, Alignment alignment = Alignment::center) const;
    View background(View content, Alignment alignment = Alignment::center) const;
    View fixedSize(Axis axes = Axis::both) const;
    View aspectRatio(std::optional<double> ratio, ContentMode mode) const;
    View scaledToFill() const;
    View scaledToFit() const;
    View layoutPriority(double priority) const;

    // Images: drawn stretched into whatever size layout gives them.
    View resizable(ResizingMode mode = ResizingMode::stretch) const;

    // Drawing effects; none changes layout.
    View clipped() const;
    View clipShape(Shape shape) const;
    View shadow(Color color, double radius, double x = 0, double y = 0) const;
    View blur(double radius, BlurOpacity opacity = BlurOpacity::transparent) const;
    View scaleEffect(double scale) const;  // about the centre
    View opacity(double opacity) const;

    // Environment: inherited by everything inside.
    View font(Font font) const;
    View foregroundColor(Color color) const;
    // Palette rendering of symbols: the first layer and the second layer.
    View foregroundStyle(Color primary, Color secondary) const;
    View symbolRenderingMode(SymbolRenderingMode mode) const;
    View tint(Color color) const;
    View lineLimit(int lines) const;
    View minimumScaleFactor(double factor) const;
    View multilineTextAlignment(TextAlignment alignment) const;
    View monospacedDigit() const;
    View disabled(ControlEnablement enablement = ControlEnablement::disabled) const;
    View buttonStyle(ButtonStyle style) const;

    // Hit testing.
    View allowsHitTesting(HitTesting hitTesting) const;
    View contentShape(Shape shape) const;

    // Markers the host may read; they change neither layout nor drawing here.
    View contentTransition(ContentTransition transition) const;
    View widgetAccentable() const;
    View widgetAccentedRenderingMode(AccentedRenderingMode mode) const;
    // The widget's background: drawn behind the view, filling it (the host may drop or replace it).
    View containerBackground(View background, ContainerBackgroundPlacement placement = ContainerBackgroundPlacement::widget,
                             Alignment alignment = Alignment::center) const;

    // What a screen reader says of the view (a button: what pressing it does, to what); neither
    // layout nor drawing changes.
    View accessibilityLabel(std::string label) const;
    View accessibilityToggle(AccessibilityToggleKind kind, ToggleState state) const;

    // An identity for tests and the tree dump.
    View id(std::string identifier) const;

    bool isEmpty() const;
    const Node& node() const { return *node_; }
    const std::shared_ptr<const Node>& sharedNode() const { return node_; }
    explicit View(std::shared_ptr<const Node> node);

private:
    std::shared_ptr<const Node> node_{};
};

// Stacks; absent spacing means the platform's default distance between neighbours.
View hstack(VerticalAlignment alignment, std::optional<double> spacing, std::vector<View> children);
View hstack(std::vector<View> children);
View vstack(HorizontalAlignment alignment, std::optional<double> spacing, std::vector<View> children);
View vstack(std::vector<View> children);
View zstack(Alignment alignment, std::vector<View> children);
View zstack(std::vector<View> children);
// Children that a parent stack takes in as its own (the platform's Group).
View group(std::vector<View> children);
View emptyView();

// A flexible space along its stack's axis; default minimum length 8.
View spacer(std::optional<double> minLength = std::nullopt);

// Fills.
View color(Color color);
View fill(Shape shape, Color color);
View fill(Shape shape, LinearGradient gradient);
// Strokes the shape inside its edge: inset by half the width, so nothing leaves the bounds.
View strokeBorder(Shape shape, Color color, double lineWidth);
View gradient(LinearGradient gradient);

View image(std::shared_ptr<const ImagePixels> pixels);
View symbol(std::string name);

View text(std::string content);
// "M:SS" counting up from `start`, or "H:MM:SS" from an hour on; read at drawing time.
View timerText(platform::Date start);

// Linear progress, value pinned to 0…total.
View progressView(double value, double total);
// Live linear progress: empty at `start`, full at `end`; read at drawing time.
View progressView(platform::Date start, platform::Date end);

// Takes all it is offered; `content` is built with that size and placed top-leading.
View geometryReader(std::function<View(Size)> content);

struct GridItem {
    double minimum = 10;
    double maximum = infinity;
    std::optional<double> spacing{};  // to the next column; default 8
    Alignment alignment = Alignment::center;
    static GridItem flexible(double minimum = 10, double maximum = infinity);
};
View lazyVGrid(std::vector<GridItem> columns, HorizontalAlignment alignment, std::optional<double> spacing,
               std::vector<View> items);

// A button that carries an intent; the host performs it when the button is tapped.
View intentButton(platform::Intent intent, View label);

}  // namespace orvel::ui
