/*
 * Plain value types for describing layout: positions and sizes, size proposals, alignments,
 * insets, and sets of edges or axes. They hold no resources and check nothing, so negative or
 * infinite lengths pass through as given. Their equality compares the members exactly, with no
 * tolerance for rounding in the doubles. The named alignments and unit points are declared inside
 * their types and defined after them, because a type is still incomplete within its own body.
 */
#pragma once
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

namespace orvel::ui {

// Lengths are points; only rasterising multiplies by the device scale.
inline constexpr double infinity = std::numeric_limits<double>::infinity();

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// An origin and an extent; the max and mid values are computed on request, so changing x moves the
// rectangle without resizing it. Nothing normalises a negative width, which would put maxX left of
// minX.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    constexpr double minX() const { return x; }
    constexpr double minY() const { return y; }
    constexpr double maxX() const { return x + width; }
    constexpr double maxY() const { return y + height; }
    constexpr double midX() const { return x + width / 2; }
    constexpr double midY() const { return y + height / 2; }
    constexpr Size size() const { return {width, height}; }
    // The right and bottom edges are excluded, so a point on the border shared by two adjacent
    // rectangles belongs to just one of them. With x 0 and width 10, 0 is inside and 10 is not; an
    // empty rectangle contains nothing.
    constexpr bool contains(Point point) const {
        return point.x >= x && point.y >= y && point.x < x + width && point.y < y + height;
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// One dimension of a proposal: absent means "your ideal size", 0 "your minimum", infinity "your maximum".
using ProposedLength = std::optional<double>;

// The two dimensions are independent, so a width can be fixed while the height is left absent. An
// absent length differs from 0 and compares unequal to it.
struct ProposedSize {
    ProposedLength width;
    ProposedLength height;

    static constexpr ProposedSize unspecified() { return {}; }
    static constexpr ProposedSize zero() { return {0.0, 0.0}; }
    static ProposedSize infinite() { return {infinity, infinity}; }
    friend bool operator==(const ProposedSize&, const ProposedSize&) = default;
};

enum class HorizontalAlignment { leading, center, trailing };
// The two baseline cases have no named constant in Alignment and must be set through its
// `vertical` member.
enum class VerticalAlignment { top, center, bottom, firstTextBaseline, lastTextBaseline };

struct Alignment {
    HorizontalAlignment horizontal = HorizontalAlignment::center;
    VerticalAlignment vertical = VerticalAlignment::center;

    static const Alignment topLeading;
    static const Alignment top;
    static const Alignment topTrailing;
    static const Alignment leading;
    static const Alignment center;
    static const Alignment trailing;
    static const Alignment bottomLeading;
    static const Alignment bottom;
    static const Alignment bottomTrailing;
    friend bool operator==(const Alignment&, const Alignment&) = default;
};

// Being inline lets this header be included in several source files while the constants remain
// single definitions.
inline constexpr Alignment Alignment::topLeading{HorizontalAlignment::leading, VerticalAlignment::top};
inline constexpr Alignment Alignment::top{HorizontalAlignment::center, VerticalAlignment::top};
inline constexpr Alignment Alignment::topTrailing{HorizontalAlignment::trailing, VerticalAlignment::top};
inline constexpr Alignment Alignment::leading{HorizontalAlignment::leading, VerticalAlignment::center};
inline constexpr Alignment Alignment::center{HorizontalAlignment::center, VerticalAlignment::center};
inline constexpr Alignment Alignment::trailing{HorizontalAlignment::trailing, VerticalAlignment::center};
inline constexpr Alignment Alignment::bottomLeading{HorizontalAlignment::leading, VerticalAlignment::bottom};
inline constexpr Alignment Alignment::bottom{HorizontalAlignment::center, VerticalAlignment::bottom};
inline constexpr Alignment Alignment::bottomTrailing{HorizontalAlignment::trailing, VerticalAlignment::bottom};

// A set of edges, combined with |.
enum class Edge : std::uint8_t {
    // Single edges are distinct powers of two so that they combine without overlapping; the
    // combined names below are plain unions: horizontal is 10, vertical 5 and all 15.
    top = 1,
    leading = 2,
    bottom = 4,
    trailing = 8,
    horizontal = leading | trailing,
    vertical = top | bottom,
    all = top | leading | bottom | trailing,
};

struct EdgeInsets {
    double top = 0;
    double leading = 0;
    double bottom = 0;
    double trailing = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

// A set of axes, combined with |.
enum class Axis : std::uint8_t { horizontal = 1, vertical = 2, both = 3 };

// Edge and Axis are sets of bits, combined with | and asked with contains.
template <typename Set>
concept BitSet = std::is_same_v<Set, Edge> || std::is_same_v<Set, Axis>;
// The BitSet constraint keeps this operator from applying to the other enums here, whose values
// are not bits. top | leading gives 3, a valid Edge value although no enumerator has that name.
template <BitSet Set>
constexpr Set operator|(Set left, Set right) {
    return static_cast<Set>(static_cast<std::uint8_t>(left) | static_cast<std::uint8_t>(right));
}
template <BitSet Set>
constexpr bool contains(Set set, Set member) {
    // True only when all bits of `member` are present, not just some: vertical (5) contains top
    // (1), but top does not contain vertical, since 1 & 5 is 1 and not 5.
    return (static_cast<std::uint8_t>(set) & static_cast<std::uint8_t>(member)) == static_cast<std::uint8_t>(member);
}

// A point in a view's own bounds in units of its size: (0, 0) top-leading, (1, 1) bottom-trailing.
struct UnitPoint {
    // Not limited to 0…1; a value beyond that range names a point outside the bounds.
    double x = 0;
    double y = 0;

    static const UnitPoint topLeading;
    static const UnitPoint top;
    static const UnitPoint topTrailing;
    static const UnitPoint leading;
    static const UnitPoint center;
    static const UnitPoint trailing;
    static const UnitPoint bottomLeading;
    static const UnitPoint bottom;
    static const UnitPoint bottomTrailing;
    friend bool operator==(const UnitPoint&, const UnitPoint&) = default;
};

// y grows downward, so the top points have y 0 and the bottom ones y 1.
inline constexpr UnitPoint UnitPoint::topLeading{0, 0};
inline constexpr UnitPoint UnitPoint::top{0.5, 0};
inline constexpr UnitPoint UnitPoint::topTrailing{1, 0};
inline constexpr UnitPoint UnitPoint::leading{0, 0.5};
inline constexpr UnitPoint UnitPoint::center{0.5, 0.5};
inline constexpr UnitPoint UnitPoint::trailing{1, 0.5};
inline constexpr UnitPoint UnitPoint::bottomLeading{0, 1};
inline constexpr UnitPoint UnitPoint::bottom{0.5, 1};
inline constexpr UnitPoint UnitPoint::bottomTrailing{1, 1};

}  // namespace orvel::ui
