/*
 * Stores typed values in an SQLite table as rows of key, type name and value, and turns them back.
 * A write records the type name beside the bound value; a read accepts a row only when that name
 * and SQLite's storage class agree, so a mismatched row reads as absent. A caller's prepared
 * statement is reset after a lookup, the others are finalized with their scope. Failures come back
 * as false, nothing or a shorter list.
 */
#include "platform/defaults/defaults_statement.h"

#include <sqlite3.h>

#include <cstring>
#include <optional>
#include <string>

namespace orvel::platform {

// The length is passed along, so `sql` need not end in a NUL. A failed prepare leaves a null
// handle instead of throwing, so callers test valid() before they bind.
Statement::Statement(sqlite3* database, std::string_view sql) {
    if (sqlite3_prepare_v2(database, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }
}

Statement::~Statement() { sqlite3_finalize(statement_); }

bool Statement::bindText(int index, std::string_view text) {
    // SQLite takes its own copy, so `text` may go away before the statement is stepped.
    return sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) ==
           SQLITE_OK;
}

int Statement::step() { return statement_ ? sqlite3_step(statement_) : SQLITE_MISUSE; }

// Runs each statement in `sql` in turn and discards result rows; it stops at the first error, and
// what earlier statements did is not undone here.
bool execute(sqlite3* database, const char* sql) {
    return sqlite3_exec(database, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

namespace {

std::optional<DefaultsValue> decodeColumns(sqlite3_stmt* statement, int typeColumn, int valueColumn) {
    if (sqlite3_column_type(statement, typeColumn) != SQLITE_TEXT) return std::nullopt;
    std::string_view type(reinterpret_cast<const char*>(sqlite3_column_text(statement, typeColumn)),
                          static_cast<std::size_t>(sqlite3_column_bytes(statement, typeColumn)));
    int storage = sqlite3_column_type(statement, valueColumn);
    // Dates and reals also accept an integer, so a stored 3 under "real" reads as 3.0, while
    // "integer" refuses a stored 3.0.
    bool isNumber = storage == SQLITE_INTEGER || storage == SQLITE_FLOAT;
    // Only blobs and text are measured: asking for the byte count of a number would make SQLite
    // convert it to text.
    const bool isLong = (storage == SQLITE_BLOB || storage == SQLITE_TEXT) &&
                        static_cast<std::size_t>(sqlite3_column_bytes(statement, valueColumn)) > maximumDefaultsValueSize;
    if (isLong) return std::nullopt;
    if (type == "data" && storage == SQLITE_BLOB) {
        auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, valueColumn));
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, valueColumn));
        // SQLite returns a null pointer for a zero-length blob, which still counts as empty data.
        return DefaultsValue(bytes ? Bytes(bytes, bytes + size) : Bytes());
    }
    if (type == "string" && storage == SQLITE_TEXT) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, valueColumn));
        return DefaultsValue(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, valueColumn))));
    }
    if (type == "date" && isNumber) return DefaultsValue(Date::fromSecondsSince1970(sqlite3_column_double(statement, valueColumn)));
    if (type == "integer" && storage == SQLITE_INTEGER) {
        return DefaultsValue(static_cast<std::int64_t>(sqlite3_column_int64(statement, valueColumn)));
    }
    if (type == "real" && isNumber) return DefaultsValue(sqlite3_column_double(statement, valueColumn));
    if (type == "boolean" && storage == SQLITE_INTEGER) {
        auto number = sqlite3_column_int64(statement, valueColumn);
        if (number == 0 || number == 1) return DefaultsValue(number == 1);
    }
    return std::nullopt;
}

bool bindValue(sqlite3_stmt* statement, int index, const DefaultsValue& value) {
    int result = SQLITE_ERROR;
    // The numbers follow the order of the alternatives in DefaultsValue; after a reorder std::get
    // would throw for a mismatched case.
    switch (value.index()) {
    case 0: {
        const auto& bytes = std::get<Bytes>(value);
        // A zero-length blob, not NULL, so that empty data stays data.
        result = bytes.empty() ? sqlite3_bind_zeroblob(statement, index, 0)
                               : sqlite3_bind_blob64(statement, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
        break;
    }
    case 1: {
        const auto& text = std::get<std::string>(value);
        result = sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    case 2: result = sqlite3_bind_double(statement, index, std::get<Date>(value).secondsSince1970()); break;
    case 3: result = sqlite3_bind_int64(statement, index, std::get<std::int64_t>(value)); break;
    case 4: result = sqlite3_bind_double(statement, index, std::get<double>(value)); break;
    case 5: result = sqlite3_bind_int(statement, index, std::get<bool>(value) ? 1 : 0); break;
    }
    return result == SQLITE_OK;
}

}  // namespace

std::optional<DefaultsValue> readValue(sqlite3* database, std::string_view key) {
    Statement statement(database, readValueSQL);
    if (!statement.valid() || !statement.bindText(1, key)) return std::nullopt;
    if (statement.step() != SQLITE_ROW) return std::nullopt;
    // The decoded value owns copies, so it outlives the statement, which is finalized on return.
    return decodeColumns(statement.get(), 0, 1);
}

// `prepared` stays the caller's and must take the key as ?1 and give type and value as its first
// two columns.
std::optional<DefaultsValue> readValue(sqlite3_stmt* prepared, std::string_view key) {
    std::optional<DefaultsValue> value;
    // Static text: the key is only looked up while the statement runs.
    if (sqlite3_bind_text64(prepared, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8) == SQLITE_OK &&
        sqlite3_step(prepared) == SQLITE_ROW) {
        value = decodeColumns(prepared, 0, 1);
    }
    // Ends the read transaction, so that the next read sees what was committed since.
    sqlite3_reset(prepared);
    // Drops the pointer to the key's bytes, which SQLite did not copy and which may die after the
    // return.
    sqlite3_clear_bindings(prepared);
    return value;
}

// A row too long to load (SQLite's length limit) stops a statement, so the listing starts again
// after it: every other row is still listed.
std::vector<std::pair<std::string, DefaultsValue>> readAllValues(sqlite3* database) {
    std::vector<std::pair<std::string, DefaultsValue>> values;
    std::optional<std::string> after;  // the key the next pass starts after
    for (;;) {
        Statement statement(database, after ? "SELECT key, type, value FROM defaults WHERE key > ?1 ORDER BY key"
                                            : "SELECT key, type, value FROM defaults ORDER BY key");
        if (!statement.valid() || (after && !statement.bindText(1, *after))) return values;
        int step;
        while ((step = statement.step()) == SQLITE_ROW) {
            if (sqlite3_column_type(statement.get(), 0) != SQLITE_TEXT) continue;
            std::string key(reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0)),
                            static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), 0)));
            auto value = decodeColumns(statement.get(), 1, 2);
            // Moved on even for a row that fails to decode, and copied before the key is moved
            // away below.
            after = key;
            if (value) values.emplace_back(std::move(key), std::move(*value));
        }
        // The low byte is the primary result code, also when extended codes are on. With keys a,
        // b, c and b too long, the first pass lists a, the lookup below finds b, and the next pass
        // starts after b and lists c.
        if ((step & 0xff) != SQLITE_TOOBIG) return values;
        // Skip the row that was too long: its key is the next one.
        Statement next(database, after ? "SELECT key FROM defaults WHERE key > ?1 ORDER BY key LIMIT 1"
                                       : "SELECT key FROM defaults ORDER BY key LIMIT 1");
        if (!next.valid() || (after && !next.bindText(1, *after)) || next.step() != SQLITE_ROW ||
            sqlite3_column_type(next.get(), 0) != SQLITE_TEXT) {
            return values;
        }
        after = std::string(reinterpret_cast<const char*>(sqlite3_column_text(next.get(), 0)),
                            static_cast<std::size_t>(sqlite3_column_bytes(next.get(), 0)));
    }
}

bool writeValue(sqlite3* database, std::string_view key, const DefaultsValue& value) {
    // What could not be read back is not written.
    const auto* bytes = std::get_if<Bytes>(&value);
    const auto* text = std::get_if<std::string>(&value);
    if ((bytes && bytes->size() > maximumDefaultsValueSize) || (text && text->size() > maximumDefaultsValueSize)) {
        return false;
    }
    Statement statement(database, "INSERT OR REPLACE INTO defaults (key, type, value) VALUES (?1, ?2, ?3)");
    // A failed bind ends the chain before step(), so nothing is written; a finished write gives
    // SQLITE_DONE, not a row.
    return statement.valid() && statement.bindText(1, key) && statement.bindText(2, defaultsTypeName(value)) &&
           bindValue(statement.get(), 3, value) && statement.step() == SQLITE_DONE;
}

bool deleteValue(sqlite3* database, std::string_view key) {
    Statement statement(database, "DELETE FROM defaults WHERE key = ?1");
    // Deleting a key that is not there also ends in SQLITE_DONE, so it counts as success.
    return statement.valid() && statement.bindText(1, key) && statement.step() == SQLITE_DONE;
}

}  // namespace orvel::platform
