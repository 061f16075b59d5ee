/*
 * Puts storage into states where access fails, each for the life of one object: a database locked
 * by another process, a small tmpfs that can be filled, and a folder that refuses writes. The
 * constructors record success in flags instead of throwing, and the destructors undo only what
 * those flags or the saved handles say was done.
 */
#include "support/storage_faults.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace orvel::testing {

LockedDatabase::LockedDatabase(const std::filesystem::path& file) {
    int ready[2];
    int release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    if (::pipe2(release, O_CLOEXEC) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    child_ = ::fork();
    if (child_ == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        sqlite3* database = nullptr;
        char answer = 'n';
        // Opened without the create flag, so a missing file is reported as not locked. BEGIN
        // EXCLUSIVE takes the lock at once, not at the first write.
        if (sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_exec(database, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK) {
            answer = 'y';
        }
        (void)!::write(ready[1], &answer, 1);
        char ignored;
        // Held until the parent closes its end (or dies).
        while (::read(release[0], &ignored, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char answer = 'n';
    // Blocks until the child has tried to lock, so the lock is in place when the constructor
    // returns. A child that dies first closes the pipe, and the answer stays 'n'.
    while (::read(ready[0], &answer, 1) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    locked_ = child_ > 0 && answer == 'y';
}

LockedDatabase::~LockedDatabase() {
    // Closing the pipe is what ends the child, so it must precede the wait; the child's exit drops
    // the lock.
    if (release_ >= 0) ::close(release_);
    if (child_ > 0) ::waitpid(child_, nullptr, 0);
}

TinyFilesystem::TinyFilesystem(const std::filesystem::path& folder, std::uint64_t bytes) : folder_(folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

TinyFilesystem::~TinyFilesystem() {
    // A lazy unmount succeeds even while files there are still open, where a plain one would fail
    // as busy.
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

void TinyFilesystem::fill() const {
    std::filesystem::path filler = folder_ / "filler";
    int descriptor = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0) return;
    const std::vector<char> block(512, 'x');
    while (::write(descriptor, block.data(), block.size()) > 0) {
    }
    // Whatever room is left is smaller than a block: take it byte by byte.
    while (::write(descriptor, block.data(), 1) > 0) {
    }
    ::close(descriptor);
}

ReadOnlyFolder::ReadOnlyFolder(const std::filesystem::path& folder) : folder_(folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // Root normally bypasses permission bits, so chmod would not stop its writes; a read-only
    // mount does.
    if (::geteuid() != 0) {
        readOnly_ = ::chmod(folder.c_str(), 0555) == 0;
        return;
    }
    // Only a mount point can be remounted, so the folder is first bound onto itself. If the
    // remount fails, mounted_ still makes the destructor unmount it.
    mounted_ = ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0;
    readOnly_ = mounted_ && ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

ReadOnlyFolder::~ReadOnlyFolder() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    else if (readOnly_) ::chmod(folder_.c_str(), 0700);
}

}  // namespace orvel::testing
