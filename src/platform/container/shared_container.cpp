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

}  // namespace orvel::platform
