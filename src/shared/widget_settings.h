/*
 * Declares two setting enums and, for the RawValues template, a specialisation for either one that
 * lists its cases beside their text spellings.
 */
#pragma once
#include <array>
#include <string_view>

#include "platform/system/raw_value.h"

namespace orvel {

// The two widget settings the host application writes into the shared suite.
enum class OrvelWidgetAppearance { artworkFirst, neutralDark };
enum class OrvelWidgetClickAction { doNothing, openOrvel, openPlayer };

}  // namespace orvel

template <>
struct orvel::platform::RawValues<orvel::OrvelWidgetAppearance> {
    static constexpr std::array cases{orvel::OrvelWidgetAppearance::artworkFirst, orvel::OrvelWidgetAppearance::neutralDark};
    // Matched to `cases` by position, so index 1 is neutralDark in both arrays; a new case or a
    // reordering has to be made in both.
    static constexpr std::array<std::string_view, 2> names{"artworkFirst", "neutralDark"};
};

template <>
struct orvel::platform::RawValues<orvel::OrvelWidgetClickAction> {
    static constexpr std::array cases{orvel::OrvelWidgetClickAction::doNothing, orvel::OrvelWidgetClickAction::openOrvel,
                                      orvel::OrvelWidgetClickAction::openPlayer};
    static constexpr std::array<std::string_view, 3> names{"doNothing", "openOrvel", "openPlayer"};
};
