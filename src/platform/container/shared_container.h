#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/system/bytes.h"

namespace orvel::platform {

// The app-group container: ${XDG_DATA_HOME:-$HOME/.local/share}/<group identifier>/.
// It exists only when that directory exists; it is never created here.
std::optional<std::filesystem::path> containerURLForSecurityApplicationGroupIdentifier(std::string_view groupIdentifier);

// The whole file, or nothing when it cannot be read.
std::optional<Bytes> readWholeFile(const std::filesystem::path& file);

}  // namespace orvel::platform
