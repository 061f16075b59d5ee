#include "platform/defaults/defaults_suite.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/defaults/defaults_statement.h"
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

enum class Access { none, readOnly, readWrite };

bool fileExists(const std::filesystem::path& file) {
    struct stat status{};
    return ::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

enum class Schema { present, empty, foreign, busy };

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

// "present": the defaults table with its three columns. "empty": a database without any table
// yet (a zero-length file left by a writer that stopped before creating the table), which
// reads as empty and is set up on the next write. "busy": another connection is setting the
// file up right now, so its schema cannot be told yet. Anything else is not a suite of ours.
bool hasDefaultsTable(sqlite3* database) {
    Statement probe(database, "SELECT key, type, value FROM defaults LIMIT 0");
    return probe.valid();
}

Schema inspectSchema(sqlite3* database) {
    if (hasDefaultsTable(database)) return Schema::present;
    if (isTransient(database)) return Schema::busy;
    Statement count(database, "SELECT count(*) FROM sqlite_master");
    if (!count.valid() || count.step() != SQLITE_ROW) return isTransient(database) ? Schema::busy : Schema::foreign;
    if (sqlite3_column_int64(count.get(), 0) == 0) return Schema::empty;
    // Another process may have created the table between the two looks.
    return hasDefaultsTable(database) ? Schema::present : Schema::foreign;
}

}  // namespace

struct DefaultsSuite::State {
    std::string name;
    std::filesystem::path file;
    sqlite3* database = nullptr;
    Access access = Access::none;
    // A database without the table yet: reads give nothing until a write sets it up.
    bool schemaMissing = false;
    std::optional<WriteFailure> lastWriteFailure;

    ~State() { close(); }

    void close() {
        if (database) sqlite3_close_v2(database);
        database = nullptr;
        access = Access::none;
    }

    WriteFailure connectFailure = WriteFailure::storageError;

    bool connect(int flags) {
        close();
        if (sqlite3_open_v2(file.c_str(), &database, flags, nullptr) != SQLITE_OK) {
            connectFailure = writeFailureOf(database);
            close();
            return false;
        }
        sqlite3_busy_timeout(database, busyTimeout());
        sqlite3_extended_result_codes(database, 1);
        return true;
    }

    // Opens the existing file for reading. False when it exists but is not a usable suite.
    bool openForReading() {
        if (!connect(SQLITE_OPEN_READONLY)) return false;
        switch (inspectSchema(database)) {
        case Schema::present: schemaMissing = false; break;
        // Looked at again at the next read, once the writer that sets it up is done.
        case Schema::empty:
        case Schema::busy: schemaMissing = true; break;
        case Schema::foreign: close(); return false;
        }
        access = Access::readOnly;
        return true;
    }

    // A connection to read from, or null while there is no file (or it cannot be read).
    sqlite3* reader() {
        if (access == Access::none && fileExists(file)) openForReading();
        if (access == Access::none) return nullptr;
        // Another process may have set the file up since.
        if (schemaMissing && inspectSchema(database) == Schema::present) schemaMissing = false;
        return schemaMissing ? nullptr : database;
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
        // copy the database's mode); the folder is 0700 in any case.
        bool existed = fileExists(file);
        if (!connect(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) return failWrite(connectFailure);
        if (!existed && ::chmod(file.c_str(), 0600) != 0) {
            WriteFailure failure = writeFailureFromErrno(errno);
            close();
            return failWrite(failure);
        }
        if (inspectSchema(database) == Schema::foreign) {
            close();
            return failWrite(WriteFailure::storageError);
        }
        // Several processes may set up a new file at once; each step waits for the others
        // through the busy timeout, and the table is created only where it is still missing.
        execute(database, "PRAGMA journal_mode=WAL");
        // In WAL mode NORMAL keeps the database consistent through any crash and only a power
        // loss can undo the latest commits; FULL would fsync every write, which made a busy
        // queue (several processes enqueuing, a host draining) some 15 times slower.
        execute(database, "PRAGMA synchronous=NORMAL");
        execute(database, "CREATE TABLE IF NOT EXISTS defaults (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value)");
        if (inspectSchema(database) != Schema::present) {
            WriteFailure failure = writeFailureOf(database);
            close();
            return failWrite(failure);
        }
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
DefaultsSuite& DefaultsSuite::operator=(DefaultsSuite&&) noexcept = default;
DefaultsSuite::~DefaultsSuite() = default;

std::filesystem::path DefaultsSuite::fileForSuite(std::string_view suiteName) {
    if (!isSafeFolderName(suiteName)) return {};
    auto home = configurationHome();
    if (!home) return {};
    return *home / std::string(suiteName) / std::string(fileName);
}

std::optional<DefaultsSuite> DefaultsSuite::open(std::string_view suiteName) {
    auto file = fileForSuite(suiteName);
    if (file.empty()) return std::nullopt;
    auto state = std::make_unique<State>();
    state->name = std::string(suiteName);
    state->file = std::move(file);
    struct stat status{};
    if (::stat(state->file.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode) || !state->openForReading()) return std::nullopt;
    }
    return DefaultsSuite(std::move(state));
}

DefaultsSuite DefaultsSuite::standard() {
    if (auto suite = open(extensionBundleIdentifier)) return std::move(*suite);
    // Even the standard suite cannot be opened: it reads as empty and refuses writes.
    auto state = std::make_unique<State>();
    state->name = std::string(extensionBundleIdentifier);
    state->file = fileForSuite(extensionBundleIdentifier);
    state->access = Access::none;
    state->schemaMissing = true;
    return DefaultsSuite(std::move(state));
}

const std::string& DefaultsSuite::name() const { return state_->name; }
const std::filesystem::path& DefaultsSuite::file() const { return state_->file; }

std::optional<DefaultsValue> DefaultsSuite::objectForKey(std::string_view key) const {
    sqlite3* database = state_->reader();
    if (!database) return std::nullopt;
    return readValue(database, key);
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
    sqlite3* database = state_->reader();
    if (!database) return {};
    return readAllValues(database);
}

bool DefaultsSuite::setObject(std::string_view key, const DefaultsValue& value) {
    sqlite3* database = state_->writer();
    if (!database) return false;
    if (writeValue(database, key, value)) return true;
    state_->failWrite(writeFailureOf(database));
    return false;
}

bool DefaultsSuite::removeObject(std::string_view key) {
    sqlite3* database = state_->writer();
    if (!database) return false;
    if (deleteValue(database, key)) return true;
    state_->failWrite(writeFailureOf(database));
    return false;
}

std::optional<WriteFailure> DefaultsSuite::lastWriteFailure() const { return state_->lastWriteFailure; }

bool DefaultsSuite::modifyAtomically(
    std::string_view key, const std::function<std::optional<DefaultsValue>(std::optional<DefaultsValue>)>& change) {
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
