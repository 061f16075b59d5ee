#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/system/bytes.h"
#include "platform/system/date.h"
#include "platform/system/write_failure.h"

namespace orvel::platform {

// One stored value with the defaults system's own type. The stored "type" column names the
// alternative: "data", "string", "date", "integer", "real", "boolean".
using DefaultsValue = std::variant<Bytes, std::string, Date, std::int64_t, double, bool>;

std::string_view defaultsTypeName(const DefaultsValue& value);

// A data or string value longer than this reads as missing and is not written: the same bound
// as a file read from the container, well above the largest snapshot a host stores.
inline constexpr std::size_t maximumDefaultsValueSize = 32 * 1024 * 1024;

// A suite of user defaults: one SQLite database at
// ${XDG_CONFIG_HOME:-$HOME/.config}/<suite name>/defaults.sqlite3, shared between processes.
// Each single-key read and write is atomic. Reading never creates anything; the first write
// creates the folder (0700) and the file (0600). A symbolic link at the file, or a file whose
// defaults table is not ours, is a suite that cannot be opened and is never changed.
class DefaultsSuite {
public:
    // The suite with that name, or nothing when its file exists but cannot be opened or holds
    // no defaults table ("a suite that cannot be opened"). A suite whose file does not exist yet
    // opens fine and reads as empty.
    static std::optional<DefaultsSuite> open(std::string_view suiteName);
    // The process's standard defaults: the suite named by the extension's bundle identifier.
    static DefaultsSuite standard();

    static std::filesystem::path fileForSuite(std::string_view suiteName);

    const std::string& name() const;
    const std::filesystem::path& file() const;

    // Typed reads: a value stored with another type gives nothing.
    std::optional<Bytes> dataForKey(std::string_view key) const;
    std::optional<std::string> stringForKey(std::string_view key) const;
    std::optional<Date> dateForKey(std::string_view key) const;
    std::optional<DefaultsValue> objectForKey(std::string_view key) const;
    std::vector<std::pair<std::string, DefaultsValue>> allValues() const;

    // Writes report success so that tools can tell the user; the system's own code ignores it.
    bool setObject(std::string_view key, const DefaultsValue& value);
    bool removeObject(std::string_view key);
    // Every write is committed, and seen by every other process, when it returns; kept for the
    // platform's call sites.
    void synchronize() {}

    // Reads the value under key, lets `change` compute the new one (nothing: delete) and writes
    // it, all in one immediate transaction, so that no other process writes the key in between.
    // Returns false when the transaction could not be completed (nothing is changed then).
    bool modifyAtomically(std::string_view key,
                          const std::function<std::optional<DefaultsValue>(std::optional<DefaultsValue>)>& change);
    // Why the latest write on this object failed; nothing after one that succeeded.
    std::optional<WriteFailure> lastWriteFailure() const;

    DefaultsSuite(DefaultsSuite&&) noexcept;
    DefaultsSuite& operator=(DefaultsSuite&&) noexcept;
    ~DefaultsSuite();

private:
    struct State;
    explicit DefaultsSuite(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace orvel::platform
