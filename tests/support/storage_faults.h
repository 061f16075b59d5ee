#pragma once
#include <sys/types.h>

#include <cstdint>
#include <filesystem>

// Storage that refuses writes, for the tests of what a refused write does: a suite locked by
// another process, a full file system and a read-only folder.
namespace orvel::testing {

// Another process holds an exclusive transaction on the SQLite database until destruction.
class LockedDatabase {
public:
    explicit LockedDatabase(const std::filesystem::path& file);
    ~LockedDatabase();
    LockedDatabase(const LockedDatabase&) = delete;
    LockedDatabase& operator=(const LockedDatabase&) = delete;

    bool locked() const { return locked_; }

private:
    pid_t child_ = -1;
    int release_ = -1;
    bool locked_ = false;
};

// A tmpfs of `bytes` mounted over `folder` (created when missing) until destruction. Mounting
// takes root; `mounted()` tells whether it worked.
class TinyFilesystem {
public:
    TinyFilesystem(const std::filesystem::path& folder, std::uint64_t bytes);
    ~TinyFilesystem();
    TinyFilesystem(const TinyFilesystem&) = delete;
    TinyFilesystem& operator=(const TinyFilesystem&) = delete;

    bool mounted() const { return mounted_; }
    // Fills what space is left with one file, until the file system says it is full.
    void fill() const;

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
};

// Makes `folder` read-only for this process and its children until destruction: mode 0555 for a
// user, a read-only bind mount of itself for root (which permissions do not stop).
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::filesystem::path& folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool readOnly() const { return readOnly_; }

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
    bool readOnly_ = false;
};

}  // namespace orvel::testing
