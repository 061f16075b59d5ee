#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>

namespace orvel::platform {

// Stored data is flushed to the disk (the file, then its folder) before the write counts as done;
// a picture or a dump that can be made again is not.
enum class Durability { durable, notDurable };

// The mode of a file that did not exist before, less the umask: stored data stays the owner's, a
// picture is for anyone to look at. A file that is replaced keeps its own mode.
enum class NewFileMode { ownerOnly, readableByAll };

// Writes `bytes` to a new temporary file beside `file` and renames it over `file`, so a reader sees
// the old or the new content, never a mixture. No link is ever followed: the temporary is created
// exclusively (a link planted at its name is skipped, never written through), and a link at `file`
// itself is replaced, not its target. A replaced regular file keeps its permission bits (a host may
// have shared it with a group on purpose). Returns false, leaving `file` as it was and no temporary
// behind, when any step fails (errno then tells why); a folder or other non-regular file at `file`
// is never replaced.
bool writeFileAtomically(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                         Durability durability = Durability::durable,
                         NewFileMode newFileMode = NewFileMode::ownerOnly);

// The name the writer's `attempt`-th try uses for its temporary copy of `file`: hidden, beside it,
// and particular to this process, so concurrent writers in other processes do not collide.
std::filesystem::path temporaryFileBeside(const std::filesystem::path& file, int attempt);

// Removes what the writer left behind for `file` when it was killed before the rename: regular
// files of its temporary names beside `file`, last written more than `leftoverTemporaryFileAge` ago
// (a younger one may be a write under way in another process).
inline constexpr std::chrono::seconds leftoverTemporaryFileAge{60};
void removeLeftoverTemporaryFiles(const std::filesystem::path& file);

}  // namespace orvel::platform
