#include "platform/defaults/defaults_suite.h"

#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/defaults/defaults_statement.h"
#include "platform/defaults/index_readers.h"
#include "platform/defaults/sqlite_files.h"
#include "platform/system/build_identifiers.h"
#include "platform/system/write_failure.h"
#include "platform/system/xdg_folders.h"

namespace orvel::platform {

namespace {

constexpr std::string_view fileName = "defaults.sqlite3";
// Several widget processes and the host write at once; a writer waits this long for the lock.
constexpr int busyTimeoutMilliseconds = 10000;

// ORVEL_DEFAULTS_BUSY_TIMEOUT_MS shortens the wait for tests that hold the lock on purpose; it is
// no setting for users.
int busyTimeout() {
    const char* text = std::getenv("ORVEL_DEFAULTS_BUSY_TIMEOUT_MS");
    if (!text || !*text) return busyTimeoutMilliseconds;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 0 || value > busyTimeoutMilliseconds) return busyTimeoutMilliseconds;
    return static_cast<int>(value);
}

// SQLite's length limit counts a whole row: the value, its key and its type name.
constexpr std::size_t maximumStoredRowLength = maximumDefaultsValueSize + 64 * 1024;

enum class Access { none, readOnly, readWrite };

enum class FileKind { missing, regular, other };

// The suite's own path, not what a symbolic link there points to: a link is "other".
FileKind fileKind(const std::filesystem::path& file) {
    struct stat status{};
    if (::lstat(file.c_str(), &status) != 0) return FileKind::missing;
    return S_ISREG(status.st_mode) ? FileKind::regular : FileKind::other;
}

// What a reopen would find at a path: which file is there (or that none is), and for the suite's
// own file also its change time and size, which move whenever anything but SQLite through its
// write-ahead log changes it (a checkpoint included).
struct PathIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t changeSeconds = 0;
    std::int64_t changeNanoseconds = 0;
    std::int64_t size = 0;
    friend bool operator==(const PathIdentity&, const PathIdentity&) = default;
};

PathIdentity identityOf(const char* path, bool withChanges) {
    struct stat status{};
    if (::lstat(path, &status) != 0) return {};
    PathIdentity identity{true, status.st_dev, status.st_ino};
    if (withChanges) {
        identity.changeSeconds = status.st_ctim.tv_sec;
        identity.changeNanoseconds = status.st_ctim.tv_nsec;
        identity.size = status.st_size;
    }
    return identity;
}

// The database and its two companions. SQLite follows every change other connections make
// through them; a file replaced, removed or rewritten behind its back is seen only by a reopen.
struct SuiteIdentity {
    PathIdentity database, writeAheadLog, sharedMemory;
    friend bool operator==(const SuiteIdentity&, const SuiteIdentity&) = default;
};

// The suite's file and its companions' names, made once for a connection's whole life.
struct SuiteFiles {
    std::string database, writeAheadLog, sharedMemory;
};

SuiteFiles suiteFilesOf(const std::filesystem::path& file) {
    return {file.native(), file.native() + "-wal", file.native() + "-shm"};
}

// Up to some 16 pages of 4 KiB: rebuilding an index from that much log costs less than reopening.
constexpr off_t longestLogToKeepReadingFrom = 64 * 1024;

bool logIsShort(const SuiteFiles& files) {
    struct stat status{};
    return ::stat(files.writeAheadLog.c_str(), &status) == 0 && status.st_size <= longestLogToKeepReadingFrom;
}

SuiteIdentity suiteIdentityOf(const SuiteFiles& files) {
    return {identityOf(files.database.c_str(), true), identityOf(files.writeAheadLog.c_str(), false),
            identityOf(files.sharedMemory.c_str(), false)};
}

// fileForSuite's answer as text, built without the path splits that made up a good part of
// finding a kept connection.
std::string suiteFileText(std::string_view suiteName) {
    if (!isSafeFolderName(suiteName)) return {};
    std::optional<std::filesystem::path> home = configurationHome();
    if (!home) return {};
    return joinedPathText(*home, {suiteName, fileName});
}

// Where SQLite opens the file: the folder with its links resolved, so that SQLITE_OPEN_NOFOLLOW
// (which refuses a link anywhere on the path it is given) refuses only a link at the file
// itself. A configuration folder that is a link (dotfiles kept elsewhere) stays usable.
std::optional<std::filesystem::path> pathToOpen(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::canonical(file.parent_path(), error);
    if (error) return std::nullopt;
    return folder / file.filename();
}

enum class Schema { present, empty, foreign, busy };

// A connection's place in this process's count of index readers and writers.
// Every reader is counted, whatever its mapping: SQLite maps the index at the first read, not at
// the open, and a reader that asked for a writable mapping then shares a read-only one that
// another reader made in the meantime.
enum class Registration { none, readOnlyIndexReader, writableIndexReader, writer };

// A failure to read through a read-only index (it or the log went missing since they were
// looked at, or it needs mending that only a writer can do): read again with a writable one.
bool needsWritableIndex(sqlite3* database) {
    const int code = sqlite3_errcode(database) & 0xff;
    return code == SQLITE_CANTOPEN || code == SQLITE_READONLY;
}

// Why the last call on the connection failed, in terms a person can act on.
WriteFailure writeFailureOf(sqlite3* database) {
    if (!database) return WriteFailure::storageError;
    switch (sqlite3_errcode(database) & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return WriteFailure::locked;
    case SQLITE_FULL: return WriteFailure::storageFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return WriteFailure::notWritable;
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
        if (int error = sqlite3_system_errno(database)) return writeFailureFromErrno(error);
        return WriteFailure::storageError;
    default: return WriteFailure::storageError;
    }
}

bool isTransient(sqlite3* database) {
    int code = sqlite3_errcode(database) & 0xff;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

// SQL names and type names compare without regard to ASCII case.
bool equalIgnoringCase(std::string_view left, std::string_view right) {
    auto lower = [](char character) {
        return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
    };
    if (left.size() != right.size()) return false;
    for (std::size_t index = 0; index < left.size(); ++index) {
        if (lower(left[index]) != lower(right[index])) return false;
    }
    return true;
}

std::string_view columnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                : std::string_view();
}

// Our table: columns key, type and value and no others, key alone the primary key and declared
// TEXT (so that INSERT OR REPLACE replaces by key). Anything else of that name is someone else's.
Schema inspectDefaultsTable(sqlite3* database) {
    Statement columns(database, "SELECT name, type, pk FROM pragma_table_info('defaults')");
    if (!columns.valid()) return isTransient(database) ? Schema::busy : Schema::foreign;
    int count = 0;
    bool key = false, type = false, value = false;
    int step;
    while ((step = columns.step()) == SQLITE_ROW) {
        ++count;
        std::string_view name = columnText(columns.get(), 0);
        const bool primary = sqlite3_column_int64(columns.get(), 2) != 0;
        if (equalIgnoringCase(name, "key")) {
            key = primary && equalIgnoringCase(columnText(columns.get(), 1), "TEXT");
        } else if (equalIgnoringCase(name, "type")) {
            type = !primary;
        } else if (equalIgnoringCase(name, "value")) {
            value = !primary;
        }
    }
    if (step != SQLITE_DONE) return isTransient(database) ? Schema::busy : Schema::foreign;
    return count == 3 && key && type && value ? Schema::present : Schema::foreign;
}

// "present": our defaults table (a table, not a view). "empty": a database without anything in
// it yet (a zero-length file left by a writer that stopped before creating the table), which
// reads as empty and is set up on the next write. "busy": another connection held the file
// longer than the busy timeout, so its schema cannot be told. Anything else is not a suite of
// ours, and is left exactly as it is.
Schema inspectSchema(sqlite3* database) {
    // One statement, so that both answers come from the same moment: another process may be
    // creating the table right now.
    Statement look(database,
                   "SELECT (SELECT type FROM sqlite_master WHERE name = 'defaults' COLLATE NOCASE), "
                   "(SELECT count(*) FROM sqlite_master)");
    if (!look.valid() || look.step() != SQLITE_ROW) return isTransient(database) ? Schema::busy : Schema::foreign;
    if (sqlite3_column_type(look.get(), 0) == SQLITE_NULL) {
        return sqlite3_column_int64(look.get(), 1) == 0 ? Schema::empty : Schema::foreign;
    }
    // The look above brought this connection's copy of the schema up to date, which the
    // table_info pragma reads.
    if (columnText(look.get(), 0) != "table") return Schema::foreign;
    return inspectDefaultsTable(database);
}

}  // namespace

struct DefaultsSuite::State {
    // Held for every operation, and by a writer of this process that closes the connection
    // while it is idle (see index_readers.h).
    std::mutex use;
    Registration registration = Registration::none;
    std::string name;
    std::filesystem::path file;
    sqlite3* database = nullptr;
    Access access = Access::none;
    // A database without the table yet: reads give nothing until a write sets it up.
    bool schemaMissing = false;
    std::optional<WriteFailure> lastWriteFailure;
    // Why the latest connect or table setup failed, taken before closing or rolling back.
    WriteFailure setupFailure = WriteFailure::storageError;
    // A reading connection is kept for the process's next operation on the same file, and used
    // again only while the files are still the ones it opened and its schema is the one it
    // inspected: it then reads exactly what a connection opened afresh would.
    bool reusable = false;
    SuiteFiles files;
    SuiteIdentity identity;
    std::int64_t inspectedSchemaVersion = -1;
    sqlite3_stmt* schemaVersionStatement = nullptr;
    sqlite3_stmt* readStatement = nullptr;

    ~State() {
        std::lock_guard lock(use);
        close();
    }

    void close() {
        sqlite3_finalize(schemaVersionStatement);
        schemaVersionStatement = nullptr;
        sqlite3_finalize(readStatement);
        readStatement = nullptr;
        if (database) sqlite3_close_v2(database);
        database = nullptr;
        access = Access::none;
        reusable = false;
        if (registration == Registration::readOnlyIndexReader || registration == Registration::writableIndexReader) {
            forgetIndexReader(files.database, this);
        }
        if (registration == Registration::writer) forgetIndexWriter(files.database);
        registration = Registration::none;
    }

    // Called by a writer of this process, which forgets the registration itself; the next
    // operation on this suite opens it again.
    static bool closeIfIdle(void* owner) {
        auto* state = static_cast<State*>(owner);
        std::unique_lock lock(state->use, std::try_to_lock);
        if (!lock.owns_lock()) return false;
        state->registration = Registration::none;
        state->close();
        return true;
    }

    // The schema cookie, which every change of the schema by any connection moves.
    std::optional<std::int64_t> schemaVersion() {
        if (!schemaVersionStatement &&
            sqlite3_prepare_v2(database, "PRAGMA schema_version", -1, &schemaVersionStatement, nullptr) != SQLITE_OK) {
            return std::nullopt;
        }
        std::optional<std::int64_t> version;
        if (sqlite3_step(schemaVersionStatement) == SQLITE_ROW) version = sqlite3_column_int64(schemaVersionStatement, 0);
        sqlite3_reset(schemaVersionStatement);
        return version;
    }

    // True when this kept connection still reads what a reopen would: the same files, and the
    // same schema as inspected (a schema changed since is inspected by a reopen).
    bool stillCurrent() {
        if (access != Access::readOnly || !reusable || suiteIdentityOf(files) != identity) return false;
        return schemaVersion() == inspectedSchemaVersion;
    }

    struct Kept {
        std::mutex mutex;
        std::map<std::string, std::unique_ptr<State>> byFile;
        // Set in the child by fork: told at the child's next operation without asking for the
        // process identifier, a system call, at every one.
        static inline std::atomic<bool> forked{false};
    };

    // Never destroyed: suites may still be closed while the process exits.
    static Kept& kept() {
        static auto* instance = [] {
            pthread_atfork(nullptr, nullptr, [] { Kept::forked.store(true, std::memory_order_relaxed); });
            return new Kept();
        }();
        return *instance;
    }

    // The connection kept for `file`, if any; the caller owns it and checks it is still current.
    static std::unique_ptr<State> takeKept(const std::string& file) {
        Kept& connections = kept();
        std::lock_guard lock(connections.mutex);
        // A child process never uses its parent's connections (their locks are the parent's).
        if (Kept::forked.exchange(false, std::memory_order_relaxed)) {
            for (auto& entry : connections.byFile) (void)entry.second.release();
            connections.byFile.clear();
            forgetIndexConnectionsAfterFork();
            return nullptr;
        }
        auto found = connections.byFile.find(file);
        if (found == connections.byFile.end()) return nullptr;
        // The entry stays, empty, for the connection to come back to.
        return std::move(found->second);
    }

    static void keep(std::unique_ptr<State> state) {
        if (!state) return;
        {
            std::lock_guard use(state->use);
            if (state->access != Access::readOnly || !state->reusable || state->schemaMissing) return;
            // A read-only index that no other process keeps is rebuilt in memory from the whole log at
            // every change, and a kept connection (its lock on the database) stops the last writer from
            // emptying the log when it closes: the log would grow until a checkpoint, and every read
            // after a write would read all of it. Kept only while the log is short, the connection
            // rebuilds little, and once it is let go the next writer to close empties the log again.
            if (state->registration == Registration::readOnlyIndexReader && !logIsShort(state->files)) return;
        }
        std::unique_ptr<State> replaced;
        Kept& connections = kept();
        std::lock_guard lock(connections.mutex);
        if (Kept::forked.load(std::memory_order_relaxed)) return;
        std::unique_ptr<State>& slot = connections.byFile[state->files.database];
        replaced = std::move(slot);
        slot = std::move(state);
    }

    // Opens the connection; the caller has closed the previous one.
    bool connect(int flags, IndexMapping mapping) {
        changeOwnersOnlyWhenTheyDiffer();
        std::optional<std::filesystem::path> path = pathToOpen(file);
        if (!path) {
            setupFailure = writeFailureFromErrno(errno);
            return false;
        }
        std::string name = path->native();
        if (registration != Registration::writer) {
            const IndexMapping allowed = addIndexReader(files.database, {this, &State::closeIfIdle});
            registration = Registration::writableIndexReader;
            if (mapping == IndexMapping::readOnly && allowed == IndexMapping::readOnly) {
                registration = Registration::readOnlyIndexReader;
                name = readOnlyIndexUri(*path);
                flags |= SQLITE_OPEN_URI;
            }
        }
        if (sqlite3_open_v2(name.c_str(), &database, flags | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
            setupFailure = writeFailureOf(database);
            close();
            return false;
        }
        sqlite3_busy_timeout(database, busyTimeout());
        sqlite3_extended_result_codes(database, 1);
        // A longer value (or row) is refused by SQLite before it is loaded: it reads as missing.
        sqlite3_limit(database, SQLITE_LIMIT_LENGTH, static_cast<int>(maximumStoredRowLength));
        return true;
    }

    // Connects for reading and inspects the schema, the version taken before the inspection: a
    // change in between makes the next operation reopen.
    std::optional<Schema> connectAndInspect(IndexMapping mapping) {
        close();
        if (!connect(SQLITE_OPEN_READONLY, mapping)) return std::nullopt;
        inspectedSchemaVersion = schemaVersion().value_or(-1);
        return inspectSchema(database);
    }

    // Opens the existing file for reading. False when it exists but is not a usable suite.
    bool openForReading() {
        const PathIdentity before = identityOf(files.database.c_str(), true);
        // With the log and its index present the index is mapped read-only, and reading writes
        // nothing. Without them (a suite closed by the last connection of an earlier build),
        // SQLite has to create them, once: writers leave them in place from then on.
        const bool logPresent = fileKind(files.writeAheadLog) == FileKind::regular &&
                                fileKind(files.sharedMemory) == FileKind::regular;
        std::optional<Schema> schema = connectAndInspect(logPresent ? IndexMapping::readOnly : IndexMapping::writable);
        if (schema && *schema != Schema::present && *schema != Schema::empty &&
            registration == Registration::readOnlyIndexReader && needsWritableIndex(database)) {
            schema = connectAndInspect(IndexMapping::writable);
        }
        if (!schema) return false;
        switch (*schema) {
        case Schema::present: schemaMissing = false; break;
        // Looked at again at the next read, once the writer that sets it up is done.
        case Schema::empty:
        case Schema::busy: schemaMissing = true; break;
        case Schema::foreign: close(); return false;
        }
        access = Access::readOnly;
        // The companions exist once the first read has opened them.
        identity = suiteIdentityOf(files);
        reusable = inspectedSchemaVersion >= 0 && identity.database == before;
        return true;
    }

    // A connection to read from, or null while there is no file (or it cannot be read).
    sqlite3* reader() {
        if (access == Access::none && fileKind(file) == FileKind::regular) openForReading();
        if (access == Access::none) return nullptr;
        // Another process may have set the file up since.
        if (schemaMissing && inspectSchema(database) == Schema::present) schemaMissing = false;
        return schemaMissing ? nullptr : database;
    }

    // Creates the table in a file that holds nothing yet; true when the file then holds our table
    // (made here or by another process in the meantime).
    bool createTable() {
        if (!execute(database, "BEGIN IMMEDIATE")) {
            setupFailure = writeFailureOf(database);
            return false;
        }
        Schema schema = inspectSchema(database);
        if (schema == Schema::empty &&
            execute(database, "CREATE TABLE defaults (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value)")) {
            schema = Schema::present;
        }
        if (schema != Schema::present || !execute(database, "COMMIT")) {
            setupFailure = writeFailureOf(database);
            execute(database, "ROLLBACK");
            return false;
        }
        return true;
    }

    // Remembers why a write failed, for the caller that asks; nothing else reads it.
    sqlite3* failWrite(WriteFailure failure) {
        lastWriteFailure = failure;
        return nullptr;
    }

    // A connection that can write, creating the folder, the file and the table when missing.
    sqlite3* writer() {
        lastWriteFailure.reset();
        if (access == Access::readWrite) return database;
        if (file.empty()) return failWrite(WriteFailure::notWritable);
        if (!createPrivateFolders(file.parent_path())) return failWrite(writeFailureFromErrno(errno));
        // Never open the file ourselves: closing another descriptor of a file that SQLite has
        // open in this process would drop SQLite's POSIX locks on it. A file SQLite creates is
        // narrowed to 0600 before anything is written into it (its -wal and -shm companions
        // copy the database's mode); the folder is 0700 in any case. A symbolic link at the
        // file is refused, here and by SQLITE_OPEN_NOFOLLOW: writing through it would turn
        // whatever it points to into a database.
        const FileKind kind = fileKind(file);
        if (kind == FileKind::other) return failWrite(WriteFailure::storageError);
        // While any connection of this process maps the index read-only, none can write.
        close();
        registration = Registration::writer;
        if (!addIndexWriter(files.database, busyTimeout())) {
            close();
            return failWrite(WriteFailure::locked);
        }
        if (!connect(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, IndexMapping::writable)) {
            close();
            return failWrite(setupFailure);
        }
        if (kind == FileKind::missing && ::chmod(file.c_str(), 0600) != 0) {
            WriteFailure failure = writeFailureFromErrno(errno);
            close();
            return failWrite(failure);
        }
        // The schema is told before anything is changed: a file that is not ours keeps its
        // contents and its journal mode. Several processes may set up a new file at once; the
        // immediate transaction makes them take turns, and the table is created only where
        // the file is still empty.
        switch (inspectSchema(database)) {
        case Schema::present: break;
        case Schema::empty:
            if (!createTable()) {
                close();
                return failWrite(setupFailure);
            }
            break;
        case Schema::foreign: close(); return failWrite(WriteFailure::storageError);
        case Schema::busy: close(); return failWrite(WriteFailure::locked);
        }
        execute(database, "PRAGMA journal_mode=WAL");
        // In WAL mode NORMAL keeps the database consistent through any crash and only a power
        // loss can undo the latest commits; FULL would fsync every write, which made a busy
        // queue (several processes enqueuing, a host draining) some 15 times slower.
        execute(database, "PRAGMA synchronous=NORMAL");
        // The log and its index stay when the last connection closes, so that the next reader
        // need not create them; the log is emptied then, as its removal did, so that a database
        // put in the file's place later is not read with another one's log. A reader that maps
        // the index read-only while no other process keeps it builds its own from the log after
        // every write, so the log is checkpointed (copied into the database, and restarted by
        // the next write) every 64 pages rather than SQLite's 1000: some 256 KiB to read
        // instead of 4 MiB.
        int persist = 1;
        sqlite3_file_control(database, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
        execute(database, "PRAGMA journal_size_limit=0");
        execute(database, "PRAGMA wal_autocheckpoint=64");
        schemaMissing = false;
        access = Access::readWrite;
        return database;
    }
};

std::string_view defaultsTypeName(const DefaultsValue& value) {
    static constexpr std::string_view names[] = {"data", "string", "date", "integer", "real", "boolean"};
    return names[value.index()];
}

DefaultsSuite::DefaultsSuite(std::unique_ptr<State> state) : state_(std::move(state)) {}
DefaultsSuite::DefaultsSuite(DefaultsSuite&&) noexcept = default;

DefaultsSuite& DefaultsSuite::operator=(DefaultsSuite&& other) noexcept {
    if (this != &other) {
        State::keep(std::move(state_));
        state_ = std::move(other.state_);
    }
    return *this;
}

DefaultsSuite::~DefaultsSuite() { State::keep(std::move(state_)); }

std::filesystem::path DefaultsSuite::fileForSuite(std::string_view suiteName) {
    if (!isSafeFolderName(suiteName)) return {};
    auto home = configurationHome();
    if (!home) return {};
    return *home / std::string(suiteName) / std::string(fileName);
}

std::optional<DefaultsSuite> DefaultsSuite::open(std::string_view suiteName) {
    std::string file = suiteFileText(suiteName);
    if (file.empty()) return std::nullopt;
    if (std::unique_ptr<State> kept = State::takeKept(file); kept && kept->name == suiteName) {
        std::unique_lock use(kept->use);
        if (kept->stillCurrent()) {
            use.unlock();
            return DefaultsSuite(std::move(kept));
        }
    }
    auto state = std::make_unique<State>();
    state->name = std::string(suiteName);
    state->file = std::filesystem::path(std::move(file));
    state->files = suiteFilesOf(state->file);
    switch (fileKind(state->file)) {
    case FileKind::missing: break;
    case FileKind::regular: {
        std::lock_guard use(state->use);
        if (!state->openForReading()) return std::nullopt;
        break;
    }
    // A folder, a FIFO, or a symbolic link (even to a suite: writing through it would change
    // another file).
    case FileKind::other: return std::nullopt;
    }
    return DefaultsSuite(std::move(state));
}

DefaultsSuite DefaultsSuite::standard() {
    if (auto suite = open(extensionBundleIdentifier)) return std::move(*suite);
    // Even the standard suite cannot be opened: it reads as empty and refuses writes.
    auto state = std::make_unique<State>();
    state->name = std::string(extensionBundleIdentifier);
    state->file = fileForSuite(extensionBundleIdentifier);
    state->files = suiteFilesOf(state->file);
    state->access = Access::none;
    state->schemaMissing = true;
    return DefaultsSuite(std::move(state));
}

const std::string& DefaultsSuite::name() const { return state_->name; }
const std::filesystem::path& DefaultsSuite::file() const { return state_->file; }

std::optional<DefaultsValue> DefaultsSuite::objectForKey(std::string_view key) const {
    std::lock_guard use(state_->use);
    sqlite3* database = state_->reader();
    if (!database) return std::nullopt;
    if (state_->access != Access::readOnly) return readValue(database, key);
    if (!state_->readStatement &&
        sqlite3_prepare_v3(database, readValueSQL, -1, SQLITE_PREPARE_PERSISTENT, &state_->readStatement, nullptr) !=
            SQLITE_OK) {
        return std::nullopt;
    }
    return readValue(state_->readStatement, key);
}

std::optional<Bytes> DefaultsSuite::dataForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (!value || !std::holds_alternative<Bytes>(*value)) return std::nullopt;
    return std::get<Bytes>(std::move(*value));
}

std::optional<std::string> DefaultsSuite::stringForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (!value || !std::holds_alternative<std::string>(*value)) return std::nullopt;
    return std::get<std::string>(std::move(*value));
}

std::optional<Date> DefaultsSuite::dateForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (!value || !std::holds_alternative<Date>(*value)) return std::nullopt;
    return std::get<Date>(*value);
}

std::vector<std::pair<std::string, DefaultsValue>> DefaultsSuite::allValues() const {
    std::lock_guard use(state_->use);
    sqlite3* database = state_->reader();
    if (!database) return {};
    return readAllValues(database);
}

bool DefaultsSuite::setObject(std::string_view key, const DefaultsValue& value) {
    std::lock_guard use(state_->use);
    sqlite3* database = state_->writer();
    if (!database) return false;
    if (writeValue(database, key, value)) return true;
    state_->failWrite(writeFailureOf(database));
    return false;
}

bool DefaultsSuite::removeObject(std::string_view key) {
    std::lock_guard use(state_->use);
    sqlite3* database = state_->writer();
    if (!database) return false;
    if (deleteValue(database, key)) return true;
    state_->failWrite(writeFailureOf(database));
    return false;
}

std::optional<WriteFailure> DefaultsSuite::lastWriteFailure() const { return state_->lastWriteFailure; }

bool DefaultsSuite::modifyAtomically(
    std::string_view key, const std::function<std::optional<DefaultsValue>(std::optional<DefaultsValue>)>& change) {
    std::lock_guard use(state_->use);
    sqlite3* database = state_->writer();
    if (!database) return false;
    if (!execute(database, "BEGIN IMMEDIATE")) {
        state_->failWrite(writeFailureOf(database));
        return false;
    }
    // Roll back on every way out but a successful commit, exceptions from `change` included.
    struct Rollback {
        sqlite3* database;
        bool committed = false;
        ~Rollback() {
            if (!committed) execute(database, "ROLLBACK");
        }
    } rollback{database};
    auto newValue = change(readValue(database, key));
    bool written = newValue ? writeValue(database, key, *newValue) : deleteValue(database, key);
    if (!written || !execute(database, "COMMIT")) {
        // Taken before the rollback replaces the connection's last error.
        state_->failWrite(writeFailureOf(database));
        return false;
    }
    rollback.committed = true;
    return true;
}

}  // namespace orvel::platform
