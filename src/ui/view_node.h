/*
 * Defines the plain data a view tree is made of: a node has a kind, a payload and child views. The
 * payload is a variant with one struct per sort of data, which readers select by the node's kind
 * or with std::get_if. Some kinds share a struct, as the three stacks do, so the payload type
 * alone does not always identify the node. The builders fill a node once and then hold it as
 * const, which lets many views share it.
 */
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/intents/app_intent.h"
#include "platform/system/date.h"
#include "ui/color.h"
#include "ui/font.h"
#include "ui/geometry.h"
#include "ui/image_pixels.h"
#include "ui/node_kind.h"
#include "ui/shape.h"
#include "ui/view.h"

// The inside of a View: what the layout and drawing code reads. Views code does not need it.
namespace orvel::ui {

// Serves all three stacks; a reader uses the alignment that matches the node's kind and ignores
// the other two.
struct StackPayload {
    HorizontalAlignment horizontal = HorizontalAlignment::center;  // vstack
    VerticalAlignment vertical = VerticalAlignment::center;        // hstack
    Alignment alignment = Alignment::center;                       // zstack
    std::optional<double> spacing{};
};
struct ColorPayload {
    Color color{};
};
// Decides which fields of ShapePayload count: color for color and strokeBorder, gradient for
// gradient, lineWidth for strokeBorder alone. With foreground none of them is used, as the colour
// is inherited.
enum class ShapeFill { foreground, color, gradient, strokeBorder };
struct ShapePayload {
    Shape shape{};
    ShapeFill fill = ShapeFill::foreground;
    Color color{};
    LinearGradient gradient{};
    double lineWidth = 1;
};
struct GradientPayload {
    LinearGradient gradient{};
};
struct ImagePayload {
    // Shared, so copying the payload to change the flag does not copy the image.
    std::shared_ptr<const ImagePixels> pixels{};
    bool resizable = false;
};
struct SymbolPayload {
    std::string name{};
};
struct TextPayload {
    std::string content{};
};
struct TimerTextPayload {
    platform::Date start{};
};
// Holds one of two forms: a fixed value out of total, or a start and an end. Test value to tell
// them apart, not total, which has its default of 1 in the live form too.
struct ProgressPayload {
    std::optional<double> value{};
    double total = 1;
    std::optional<platform::Date> start{};
    std::optional<platform::Date> end{};
};
struct SpacerPayload {
    std::optional<double> minLength{};
};
struct GridPayload {
    std::vector<GridItem> columns{};
    HorizontalAlignment alignment = HorizontalAlignment::center;
    std::optional<double> spacing{};
};
struct GeometryReaderPayload {
    // Calling an empty std::function throws std::bad_function_call, so a node of this kind needs a
    // real one.
    std::function<View(Size)> content;
};
struct ButtonPayload {
    platform::Intent intent{};
};
// An absent width or height is different from 0: it means that no size was asked for on that axis.
struct FramePayload {
    std::optional<double> width{};
    std::optional<double> height{};
    Alignment alignment = Alignment::center;
};
struct FlexibleFramePayload {
    FlexibleFrame frame;
};
struct PaddingPayload {
    EdgeInsets insets{};
};
// overlay, background, containerBackground: children[0] is the primary, children[1] the secondary.
struct DecorationPayload {
    Alignment alignment = Alignment::center;
};
struct FixedSizePayload {
    Axis axes = Axis::both;
};
struct AspectRatioPayload {
    // Absent after scaledToFit and scaledToFill, which give only the mode.
    std::optional<double> ratio{};
    ContentMode mode = ContentMode::fit;
};
struct LayoutPriorityPayload {
    double priority = 0;
};
struct ClipPayload {
    Shape shape{};
};
struct ShadowPayload {
    Color color{};
    double radius = 0;
    double x = 0;
    double y = 0;
};
struct BlurPayload {
    double radius = 0;
    BlurOpacity opacity = BlurOpacity::transparent;
};
struct ScalePayload {
    double scale = 1;
};
struct OpacityPayload {
    double opacity = 1;
};
// Each field that is set replaces the inherited value.
struct EnvironmentPayload {
    std::optional<Font> font{};
    std::optional<Color> foreground{};
    std::optional<Color> secondaryForeground{};
    std::optional<SymbolRenderingMode> symbolRenderingMode{};
    std::optional<Color> tint{};
    std::optional<int> lineLimit{};
    std::optional<double> minimumScaleFactor{};
    std::optional<TextAlignment> multilineTextAlignment{};
    std::optional<bool> monospacedDigit{};
    std::optional<bool> disabled{};
    std::optional<ButtonStyle> buttonStyle{};
};
struct HitTestingPayload {
    HitTesting hitTesting = HitTesting::enabled;
};
struct ContentShapePayload {
    Shape shape{};
};
struct MarkerPayload {
    std::string marker{};
    std::optional<ContentTransition> contentTransition{};  // for a content transition's marker
};
struct IdentifierPayload {
    std::string identifier{};
};
// The modifiers set one field per node, so either may be absent, and an absent field says nothing
// about the view, not that its label is empty or its toggle off.
struct AccessibilityPayload {
    std::optional<std::string> label{};
    std::optional<AccessibilityToggle> toggle{};
};

using NodePayload =
    std::variant<std::monostate, StackPayload, ColorPayload, ShapePayload, GradientPayload, ImagePayload, SymbolPayload,
                 TextPayload, TimerTextPayload, ProgressPayload, SpacerPayload, GridPayload, GeometryReaderPayload,
                 ButtonPayload, FramePayload, FlexibleFramePayload, PaddingPayload, DecorationPayload, FixedSizePayload,
                 AspectRatioPayload, LayoutPriorityPayload, ClipPayload, ShadowPayload, BlurPayload, ScalePayload,
                 OpacityPayload, EnvironmentPayload, HitTestingPayload, ContentShapePayload, MarkerPayload,
                 IdentifierPayload, AccessibilityPayload>;

// A default node is the empty view: kind empty, no payload, no children. Kind and payload are
// separate fields and must be set to match. There is no link to a parent, since one node can sit
// in several trees at once.
struct Node {
    NodeKind kind = NodeKind::empty;
    NodePayload payload{};
    std::vector<View> children{};  // modifiers: children[0] is the view they wrap
};

}  // namespace orvel::ui
