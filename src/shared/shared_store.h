#pragma once
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/bus/running_applications.h"
#include "platform/defaults/defaults_suite.h"
#include "shared/playback_snapshot.h"
#include "shared/widget_settings.h"

namespace orvel {

// Storage keys and file names shared with the host application.
inline constexpr std::string_view snapshotDefaultsKey = "playback.snapshot";
inline constexpr std::string_view snapshotFileName = "playback-snapshot.json";
inline constexpr std::string_view appearanceDefaultsKey = "widget.appearance";
inline constexpr std::string_view clickActionDefaultsKey = "widget.clickAction";
inline constexpr std::string_view heartbeatDefaultsKey = "orvel.hostHeartbeat";
inline constexpr std::string_view heartbeatFileName = "host-heartbeat.txt";
inline constexpr double hostLivenessWindowSeconds = 12.0;

// Every operation opens the stores afresh and never reports an error.
platform::DefaultsSuite sharedDefaults();
std::optional<std::filesystem::path> sharedContainerURL();
// The files whose change means a new entry, where they are or will be (the host creates the
// container, perhaps after the widget started): the container's snapshot and heartbeat, and the
// shared defaults' database with its write-ahead log.
std::vector<std::filesystem::path> sharedStoreFiles();
// Of those, the shared defaults' database and its write-ahead log: where the widget's commands
// are queued.
std::vector<std::filesystem::path> sharedDefaultsFiles();

std::optional<PlaybackSnapshot> loadPlaybackSnapshot();
void savePlaybackSnapshot(const PlaybackSnapshot& snapshot);

OrvelWidgetAppearance loadWidgetAppearance();
OrvelWidgetClickAction loadWidgetClickAction();

std::optional<std::filesystem::path> heartbeatFileURL();
std::optional<Date> readHostHeartbeat();
void writeHostHeartbeat();
bool isHostApplicationActive();
// The same in two steps: the bus's part asked first, so that the stores are read while the bus
// answers, then the answer with the heartbeat.
platform::RunningQuestion askIsHostApplicationRunning();
bool isHostApplicationActive(platform::RunningQuestion running);

// The heartbeat file's text: strtod in the "C" locale over the whole text, nothing else.
std::optional<double> parseHeartbeatText(std::string_view text);
// The shortest text that reads back as the same double, always with a fractional part.
std::string formatHeartbeatText(double secondsSince1970);

}  // namespace orvel
