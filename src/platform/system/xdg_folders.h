#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

namespace orvel::platform {

// A suite or group name becomes one folder name: it must not be empty, ".", or hold '/', ".."
// or a NUL, so that a name coming from outside cannot reach another folder.
bool isSafeFolderName(std::string_view name);

// ${XDG_CONFIG_HOME:-$HOME/.config} and ${XDG_DATA_HOME:-$HOME/.local/share}, read at call
// time (tests point them at a temporary home). A relative setting is ignored, as the XDG base
// directory rules say. Nothing when no home can be found.
std::optional<std::filesystem::path> configurationHome();
std::optional<std::filesystem::path> dataHome();

// Creates each missing folder of `folder` with mode 0700. False when one cannot be made.
bool createPrivateFolders(const std::filesystem::path& folder);

}  // namespace orvel::platform
