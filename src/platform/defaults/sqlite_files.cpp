/*
 * Builds a file URI that asks SQLite for a read-only log index, and replaces the fchown call of
 * SQLite's "unix" VFS with one that does nothing when owner and group already match.
 */
#include "platform/defaults/sqlite_files.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace orvel::platform {

namespace {

bool isUriSafe(unsigned char character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
           (character >= '0' && character <= '9') || character == '/' || character == '.' || character == '-' ||
           character == '_' || character == '~';
}

int changeOwnerWhenItDiffers(int descriptor, uid_t owner, gid_t group) {
    struct stat status{};
    // When fstat fails, fchown is still called and its result returned.
    if (::fstat(descriptor, &status) == 0 && status.st_uid == owner && status.st_gid == group) return 0;
    return ::fchown(descriptor, owner, group);
}

}  // namespace

std::string readOnlyIndexUri(const std::filesystem::path& database) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char character : database.native()) {
        if (isUriSafe(character)) {
            uri += static_cast<char>(character);
        } else {
            // The high four bits come first: a '?', 0x3F, becomes %3F and so cannot start the
            // query part early.
            uri += '%';
            uri += digits[character >> 4];
            uri += digits[character & 0x0f];
        }
    }
    uri += "?readonly_shm=1";
    return uri;
}

void changeOwnersOnlyWhenTheyDiffer() {
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_vfs* unixFiles = sqlite3_vfs_find("unix");
        // xSetSystemCall exists only from version 3 of the VFS structure, so iVersion is tested
        // before that field is read.
        if (!unixFiles || unixFiles->iVersion < 3 || !unixFiles->xSetSystemCall) return;
        unixFiles->xSetSystemCall(unixFiles, "fchown", reinterpret_cast<sqlite3_syscall_ptr>(&changeOwnerWhenItDiffers));
    });
}

}  // namespace orvel::platform
