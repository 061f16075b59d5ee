#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system/raw_value.h"
#include "platform/widgetkit/widget_family.h"

namespace orvel::app {

// The provider's three requests, as named on the command line and in `serve` requests.
enum class ProviderRequest { placeholder, snapshot, timeline };

// Any family name is accepted; one the platform does not list is `other`.
platform::WidgetFamily familyNamed(std::string_view name);

// The answer as one line of JSON without the newline: the entry, or for a timeline
// {"entries":[<entry>],"reloadAfter":<seconds since 2001>}. Nothing when the entry cannot be
// written as JSON. Snapshot and timeline requests run the stale-process check first.
std::optional<std::string> answerProviderRequest(ProviderRequest request, platform::WidgetFamily family);

}  // namespace orvel::app

template <>
struct orvel::platform::RawValues<orvel::app::ProviderRequest> {
    using R = orvel::app::ProviderRequest;
    static constexpr std::array cases{R::placeholder, R::snapshot, R::timeline};
    static constexpr std::array<std::string_view, 3> names{"placeholder", "snapshot", "timeline"};
};
