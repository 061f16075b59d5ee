#pragma once
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "platform/system/bytes.h"

namespace orvel::platform {

// The app-group container: ${XDG_DATA_HOME:-$HOME/.local/share}/<group identifier>/.
// It exists only when that directory exists; it is never created here.
std::optional<std::filesystem::path> containerURLForSecurityApplicationGroupIdentifier(std::string_view groupIdentifier);

// The whole file, or nothing when it cannot be read.
std::optional<Bytes> readWholeFile(const std::filesystem::path& file);

// Writes a temporary file in the same directory, flushes it and renames it over `file`, so a
// reader sees the old or the new content, never a mixture. A new file gets mode 0600; a file
// that is replaced keeps its permission bits (a host may have shared it on purpose).
// Returns false (and leaves the target alone) when any step fails.
bool writeFileAtomically(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

}  // namespace orvel::platform
