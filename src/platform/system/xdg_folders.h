#pragma once
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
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

// `folder` with the relative names appended as std::filesystem::path's operator/ joins them (one
// separator, unless one ends the text already), as text: without the path splits, which cost
// more than the rest of finding a file on a busy path.
std::string joinedPathText(const std::filesystem::path& folder, std::initializer_list<std::string_view> names);

// Creates each missing folder of `folder` with mode 0700. False when one cannot be made.
bool createPrivateFolders(const std::filesystem::path& folder);

}  // namespace orvel::platform
