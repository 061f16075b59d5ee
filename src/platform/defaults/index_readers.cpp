/*
 * Keeps a process-wide table, under one mutex, from a file's name to its readers and a count of
 * its writers. A writer raises the count before it closes the readers already listed, so a reader
 * that joins during its wait is given a writable mapping instead of a read-only one.
 */
#include "platform/defaults/index_readers.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace orvel::platform {

namespace {

struct FileConnections {
    std::vector<IndexReader> readers;
    int writers = 0;
};

struct Connections {
    std::mutex mutex;
    std::map<std::string, FileConnections> byFile;
};

// Never destroyed: suites may still be closed while the process exits.
Connections& connections() {
    static auto* instance = new Connections();
    return *instance;
}

}  // namespace

IndexMapping addIndexReader(const std::string& file, IndexReader reader) {
    Connections& all = connections();
    std::lock_guard lock(all.mutex);
    FileConnections& entry = all.byFile[file];
    entry.readers.push_back(reader);
    return entry.writers > 0 ? IndexMapping::writable : IndexMapping::readOnly;
}

void forgetIndexReader(const std::string& file, void* owner) {
    Connections& all = connections();
    std::lock_guard lock(all.mutex);
    auto found = all.byFile.find(file);
    if (found == all.byFile.end()) return;
    std::erase_if(found->second.readers, [owner](const IndexReader& reader) { return reader.owner == owner; });
}

bool addIndexWriter(const std::string& file, int timeoutMilliseconds) {
    Connections& all = connections();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    std::unique_lock lock(all.mutex);
    // Stays valid while the mutex is released below: map nodes do not move when other files are
    // added, and forgetting a reader or writer leaves the entry in place.
    FileConnections& entry = all.byFile[file];
    ++entry.writers;
    for (;;) {
        // closeIfIdle runs with the mutex held, so it must not call back into these functions.
        std::erase_if(entry.readers, [](const IndexReader& reader) { return reader.closeIfIdle(reader.owner); });
        if (entry.readers.empty()) return true;
        // Tested after a pass, so a timeout of 0 still asks each reader once. The writer stays
        // counted on false too, until forgetIndexWriter.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Another thread is reading through one of them: a read takes microseconds.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.lock();
    }
}

void forgetIndexWriter(const std::string& file) {
    Connections& all = connections();
    std::lock_guard lock(all.mutex);
    auto found = all.byFile.find(file);
    if (found != all.byFile.end() && found->second.writers > 0) --found->second.writers;
}

void forgetIndexConnectionsAfterFork() {
    Connections& all = connections();
    std::lock_guard lock(all.mutex);
    all.byFile.clear();
}

}  // namespace orvel::platform
