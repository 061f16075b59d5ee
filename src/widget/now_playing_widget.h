#pragma once
#include <array>
#include <span>
#include <string_view>

#include "platform/widgetkit/widget_family.h"
#include "widget/now_playing_provider.h"

namespace orvel {

enum class ContentMargins { platformDefault, disabled };

// What the platform's widget host knows about a widget: a static configuration whose entries
// come from OrvelNowPlayingProvider and are drawn by OrvelNowPlayingView. The modifiers apply in
// the order display name, description, supported families, content margins.
struct WidgetDeclaration {
    std::string_view kind;
    std::string_view displayName;  // localizable key
    std::string_view description;  // localizable key
    std::span<const platform::WidgetFamily> supportedFamilies;
    ContentMargins contentMargins = ContentMargins::platformDefault;
};

inline constexpr std::array nowPlayingWidgetFamilies{platform::WidgetFamily::systemSmall, platform::WidgetFamily::systemMedium,
                                                     platform::WidgetFamily::systemLarge,
                                                     platform::WidgetFamily::systemExtraLarge};

// The one widget of the extension: its declaration and the provider of its timelines. Every
// layout sets its own paddings, so the platform's default content margins are off.
struct OrvelNowPlayingWidget {
    static constexpr WidgetDeclaration declaration{"OrvelNowPlayingWidget", "Now Playing",
                                                   "See and control your Spotify Connect playback.",
                                                   nowPlayingWidgetFamilies, ContentMargins::disabled};
    OrvelNowPlayingProvider provider;
};

// The extension's widget bundle, which the program's main creates before it runs a command.
// Creating it (at process start) captures the stale-process guard's launch values, so that they
// describe the bundle as it was launched.
struct OrvelWidgetsBundle {
    OrvelWidgetsBundle();
    OrvelNowPlayingWidget widget;
};

}  // namespace orvel
