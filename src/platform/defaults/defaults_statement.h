#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/defaults/defaults_suite.h"

typedef struct sqlite3 sqlite3;
typedef struct sqlite3_stmt sqlite3_stmt;

namespace orvel::platform {

// One prepared statement, finalised on destruction. Keys and values are only ever bound as
// parameters, never written into the SQL text.
class Statement {
public:
    Statement(sqlite3* database, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool valid() const { return statement_ != nullptr; }
    sqlite3_stmt* get() const { return statement_; }
    bool bindText(int index, std::string_view text);
    int step();

private:
    sqlite3_stmt* statement_ = nullptr;
};

// Runs SQL without parameters; true on success.
bool execute(sqlite3* database, const char* sql);

// The row's value in its stored type, or nothing when the row is missing or malformed (an
// unknown type name, or a value whose storage class does not fit its type).
std::optional<DefaultsValue> readValue(sqlite3* database, std::string_view key);
// The same with a statement kept prepared from readValueSQL, left reset for the next read.
inline constexpr const char* readValueSQL = "SELECT type, value FROM defaults WHERE key = ?1";
std::optional<DefaultsValue> readValue(sqlite3_stmt* prepared, std::string_view key);
std::vector<std::pair<std::string, DefaultsValue>> readAllValues(sqlite3* database);
bool writeValue(sqlite3* database, std::string_view key, const DefaultsValue& value);
bool deleteValue(sqlite3* database, std::string_view key);

}  // namespace orvel::platform
