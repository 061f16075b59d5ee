#pragma once
#include <string>

namespace orvel::platform {

// SQLite shares one mapping of a database's write-ahead log index (its -shm file) between all
// connections of a process. A reader that maps it read-only writes nothing to the suite's files,
// but while such a mapping is open no connection of the process can write. These functions keep
// track, per suite file, of the readers (any of which may hold such a mapping) and of the writers
// waiting for them, so that a write closes the idle readers instead of failing.

// How a connection maps the write-ahead log's index: read-only (a reader then writes nothing),
// or as SQLite does by default, writing to it and creating it and the log when missing.
enum class IndexMapping { readOnly, writable };

// A reader, told by its owner and closed through `closeIfIdle`, which returns false while the
// owner is in the middle of an operation (it is asked again later).
struct IndexReader {
    void* owner = nullptr;
    bool (*closeIfIdle)(void* owner) = nullptr;
};

// Counts the reader until forgetIndexReader, and tells how it may map the index: read-only only
// while no writer of this process is at work on the file. A reader with a writable mapping is
// counted too, as it shares whatever mapping the process has when it first reads.
IndexMapping addIndexReader(const std::string& file, IndexReader reader);
void forgetIndexReader(const std::string& file, void* owner);

// A writer is counted from here until forgetIndexWriter; meanwhile new readers map the index as
// SQLite usually does. Closes every reader of the file, waiting up to `timeoutMilliseconds` for
// those in the middle of an operation; false when some are left.
bool addIndexWriter(const std::string& file, int timeoutMilliseconds);
void forgetIndexWriter(const std::string& file);

// A child process starts with none: its parent's connections are not its own.
void forgetIndexConnectionsAfterFork();

}  // namespace orvel::platform
