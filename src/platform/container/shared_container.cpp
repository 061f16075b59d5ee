#include "platform/container/shared_container.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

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

std::optional<Bytes> readWholeFile(const std::filesystem::path& file) {
    int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    Bytes bytes;
    struct stat status{};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return std::nullopt;
    }
    bytes.reserve(static_cast<std::size_t>(status.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            ::close(descriptor);
            return std::nullopt;
        }
        if (count == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + count);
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

}  // namespace orvel::platform
