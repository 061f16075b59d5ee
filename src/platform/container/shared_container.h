#pragma once
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/system/bytes.h"

namespace orvel::platform {

// The app-group container: ${XDG_DATA_HOME:-$HOME/.local/share}/<group identifier>/.
// It exists only when that directory exists; it is never created here.
std::optional<std::filesystem::path> containerURLForSecurityApplicationGroupIdentifier(std::string_view groupIdentifier);

// What a whole-file read takes at most. The largest snapshot a host writes (its artwork and the
// Up Next thumbnails in Base64) is a few megabytes; anything far beyond is not one of ours.
inline constexpr std::size_t maximumReadFileSize = 32 * 1024 * 1024;

// The whole file, or nothing when it cannot be read, is not a regular file (a FIFO, a device, a
// socket or a folder, which is told before anything is opened that could block) or holds more
// than `maximumSize` bytes. A symbolic link is followed: reading cannot change what it points to,
// and what it points to must be a regular file too.
std::optional<Bytes> readWholeFile(const std::filesystem::path& file, std::size_t maximumSize = maximumReadFileSize);

}  // namespace orvel::platform
