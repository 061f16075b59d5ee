#pragma once
#include <filesystem>
#include <string>

namespace orvel::platform {

// The URI that opens `database` (an absolute path) with its write-ahead log index mapped read
// only: SQLite then writes nothing to the index, and when no other process keeps the index up
// to date it builds one in its own memory from the log.
std::string readOnlyIndexUri(const std::filesystem::path& database);

// Run as root, SQLite gives every log and index file it opens the database's owner again, which
// touches the file's change time even when the owner is already right; from this call on it does
// so only when the owner differs. Called before the process opens any database.
void changeOwnersOnlyWhenTheyDiffer();

}  // namespace orvel::platform
