#pragma once
#include <optional>
#include <string_view>

#include "ui/view.h"
#include "widget/now_playing_entry.h"

namespace orvel {

// The identifier of the device this computer plays on: it gets no chip.
inline constexpr std::string_view thisComputerDeviceIdentifier = "orvel.local";

// The capsule naming the active device; a tap asks for the next device.
std::optional<ui::View> DeviceChip(const OrvelNowPlayingEntry& entry);

}  // namespace orvel
