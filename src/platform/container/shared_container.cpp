#include "platform/container/shared_container.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/system/xdg_folders.h"

namespace orvel::platform {

std::optional<std::filesystem::path> containerURLForSecurityApplicationGroupIdentifier(std::string_view groupIdentifier) {
    if (!isSafeFolderName(groupIdentifier)) return std::nullopt;
    auto home = dataHome();
    if (!home) return std::nullopt;
    auto folder = *home / std::string(groupIdentifier);
    struct stat status{};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
    return folder;
}

std::optional<Bytes> readWholeFile(const std::filesystem::path& file, std::size_t maximumSize) {
    // Looked at before opening: opening a FIFO for reading waits for a writer, and opening a
    // device can have effects of its own.
    struct stat named{};
    if (::stat(file.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return std::nullopt;
    if (static_cast<std::uintmax_t>(named.st_size) > maximumSize) return std::nullopt;
    // Non-blocking in case the name was replaced by a FIFO in between; checked again below.
    int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) return std::nullopt;
    struct stat status{};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uintmax_t>(status.st_size) > maximumSize) {
        ::close(descriptor);
        return std::nullopt;
    }
    Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(status.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        // One byte past the limit tells a file that grew beyond it while being read.
        const std::size_t wanted = std::min(sizeof buffer, maximumSize + 1 - bytes.size());
        ssize_t count = ::read(descriptor, buffer, wanted);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            ::close(descriptor);
            return std::nullopt;
        }
        if (count == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + count);
        if (bytes.size() > maximumSize) {
            ::close(descriptor);
            return std::nullopt;
        }
    }
    ::close(descriptor);
    return bytes;
}

namespace {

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

}  // namespace

// The replacement keeps the permission bits of the file it replaces (a host may have shared the
// file with a group on purpose); a file that did not exist gets 0600 from mkstemp.
bool writeFileAtomically(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
    if (file.filename().empty()) return false;
    auto folder = file.parent_path();
    if (folder.empty()) folder = ".";
    std::string temporaryName = ".";
    temporaryName += file.filename().string();
    temporaryName += ".XXXXXX";
    std::string temporary = (folder / temporaryName).string();
    int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) return false;
    bool ok = true;
    struct stat existing{};
    if (::stat(file.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode)) ok = false;
        else ok = ::fchmod(descriptor, existing.st_mode & 07777) == 0;
    }
    ok = ok && writeAll(descriptor, bytes) && ::fsync(descriptor) == 0;
    ok = (::close(descriptor) == 0) && ok;
    ok = ok && ::rename(temporary.c_str(), file.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Make the rename itself durable.
    if (int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    return true;
}

namespace {

// The name mkostemp gives writeFileAtomically's temporary file: "." + name + "." + six letters
// or digits.
bool isTemporaryNameOf(std::string_view candidate, std::string_view name) {
    constexpr std::size_t randomLength = 6;
    if (candidate.size() != name.size() + 2 + randomLength) return false;
    if (candidate[0] != '.' || candidate.substr(1, name.size()) != name || candidate[name.size() + 1] != '.') return false;
    for (char character : candidate.substr(name.size() + 2)) {
        const bool letterOrDigit = (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
                                   (character >= '0' && character <= '9');
        if (!letterOrDigit) return false;
    }
    return true;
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
        if (::fstatat(folderDescriptor, item->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(status.st_mode)) continue;
        if (now - status.st_mtime <= static_cast<std::time_t>(leftoverTemporaryFileAge.count())) continue;
        ::unlinkat(folderDescriptor, item->d_name, 0);
    }
    ::closedir(directory);
}

}  // namespace orvel::platform
