#include "platform/system/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <string_view>

namespace orvel::platform {
namespace {

// Names others left behind (a crashed writer's, or a planted link) are stepped over this many times.
constexpr int temporaryAttempts = 64;

bool writeAll(int descriptor, std::span<const std::uint8_t> bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        written += static_cast<std::size_t>(count);
    }
    return true;
}

// A new file of our own: O_EXCL never opens what is already there, a link included.
int createTemporary(const std::filesystem::path& file, mode_t mode, std::filesystem::path& temporary) {
    for (int attempt = 0; attempt < temporaryAttempts; ++attempt) {
        temporary = temporaryFileBeside(file, attempt);
        int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (descriptor >= 0 || errno != EEXIST) return descriptor;
    }
    return -1;
}

// Makes the rename itself durable. A folder we may not open for reading cannot be synced, and
// some file systems cannot sync a folder at all: neither is a failure of the write.
bool syncFolder(const std::filesystem::path& folder) {
    int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return true;
    bool synced = ::fsync(directory) == 0 || errno == EINVAL || errno == EROFS;
    ::close(directory);
    return synced;
}

bool isDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The names temporaryFileBeside gives: "." + name + ".tmp-" + process + "-" + attempt.
bool isTemporaryNameOf(std::string_view candidate, std::string_view name) {
    constexpr std::string_view marker = ".tmp-";
    if (candidate.size() <= name.size() + 1 + marker.size() || candidate[0] != '.') return false;
    if (candidate.substr(1, name.size()) != name || candidate.substr(name.size() + 1, marker.size()) != marker) return false;
    std::string_view numbers = candidate.substr(name.size() + 1 + marker.size());
    std::size_t dash = numbers.find('-');
    return dash != std::string_view::npos && isDigits(numbers.substr(0, dash)) && isDigits(numbers.substr(dash + 1));
}

}  // namespace

void removeLeftoverTemporaryFiles(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    if (name.empty()) return;
    auto folder = file.parent_path();
    if (folder.empty()) folder = ".";
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) return;
    const int folderDescriptor = ::dirfd(directory);
    const std::time_t now = std::time(nullptr);
    while (const dirent* item = ::readdir(directory)) {
        if (!isTemporaryNameOf(item->d_name, name)) continue;
        struct stat status{};
        if (::fstatat(folderDescriptor, item->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) continue;
        if (now - status.st_mtime <= static_cast<std::time_t>(leftoverTemporaryFileAge.count())) continue;
        ::unlinkat(folderDescriptor, item->d_name, 0);
    }
    ::closedir(directory);
}

std::filesystem::path temporaryFileBeside(const std::filesystem::path& file, int attempt) {
    std::string name = ".";
    name += file.filename().string();
    name += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    return file.parent_path() / name;
}

bool writeFileAtomically(const std::filesystem::path& file, std::span<const std::uint8_t> bytes, Durability durability,
                         NewFileMode newFileMode) {
    if (file.filename().empty()) return false;
    mode_t mode = newFileMode == NewFileMode::ownerOnly ? 0600 : 0644;
    bool keepsMode = false;
    struct stat existing{};
    if (::lstat(file.c_str(), &existing) == 0) {
        if (S_ISREG(existing.st_mode)) {
            mode = existing.st_mode & 07777;
            keepsMode = true;
        } else if (!S_ISLNK(existing.st_mode)) {
            errno = EISDIR;
            return false;
        }
    }
    std::filesystem::path temporary;
    int descriptor = createTemporary(file, mode, temporary);
    if (descriptor < 0) return false;
    // The mode given to open() passed through the umask; a kept mode must not.
    bool ok = !keepsMode || ::fchmod(descriptor, mode) == 0;
    ok = ok && writeAll(descriptor, bytes);
    if (durability == Durability::durable) ok = ok && ::fsync(descriptor) == 0;
    ok = (::close(descriptor) == 0) && ok;
    ok = ok && ::rename(temporary.c_str(), file.c_str()) == 0;
    if (!ok) {
        // The caller may ask errno why; removing the temporary must not change the answer.
        int failure = errno;
        ::unlink(temporary.c_str());
        errno = failure;
        return false;
    }
    if (durability == Durability::notDurable) return true;
    auto folder = file.parent_path();
    return syncFolder(folder.empty() ? std::filesystem::path(".") : folder);
}

}  // namespace orvel::platform
