/*
 * Locates the running program's bundle and keeps its Info.plist in memory. mainBundle resolves the
 * executable's path once, bundleForExecutable derives the directory from it and loads the list
 * through readFileContents and propertyListFromData, and objectForInfoDictionaryKey then searches
 * that stored tree without reading the file again. A list that cannot be read or parsed leaves
 * infoDictionary empty, and the bundle is returned all the same.
 */
#include "platform/bundle/main_bundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <system_error>

namespace orvel::platform {

FileRead readFileContents(const std::filesystem::path& file) {
    auto failure = [&file](int error) {
        return FileRead{std::nullopt, file.string().append(": ").append(std::strerror(error))};
    };
    // Non-blocking, so that a FIFO put in the file's place cannot hold the process at its open.
    int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) return failure(errno);
    auto failAndClose = [&](int error) {
        ::close(descriptor);
        // The error was passed by value before the close, so a close that sets errno cannot change
        // the reason reported.
        return failure(error);
    };
    struct stat attributes {};
    if (::fstat(descriptor, &attributes) != 0) return failAndClose(errno);
    if (S_ISDIR(attributes.st_mode)) return failAndClose(EISDIR);
    if (!S_ISREG(attributes.st_mode)) return failAndClose(EINVAL);
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (attributes.st_size > static_cast<off_t>(maximumBundleFileSize)) return failAndClose(EFBIG);
    // One byte past the limit tells a file that grew after fstat from one that is exactly the limit.
    Bytes bytes(static_cast<std::size_t>(attributes.st_size) + 1);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        auto count = ::read(descriptor, bytes.data() + filled, bytes.size() - filled);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return failAndClose(errno);
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
        if (filled > maximumBundleFileSize) return failAndClose(EFBIG);
        // A full buffer means the file outgrew its fstat size. For 100 bytes the buffer starts at
        // 101; if all 101 fill, it grows to 202, and the cap of one past the limit still lets the
        // check above see an excess.
        if (filled == bytes.size()) bytes.resize(std::min(bytes.size() * 2, maximumBundleFileSize + 1));
    }
    ::close(descriptor);
    bytes.resize(filled);
    return FileRead{std::move(bytes), {}};
}

std::optional<std::uint64_t> fileSystemFileNumber(const std::filesystem::path& path) {
    struct stat attributes {};
    if (::stat(path.c_str(), &attributes) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(attributes.st_ino);
}

std::filesystem::path infoPropertyListPath(const Bundle& bundle) { return bundle.bundleURL / "Contents" / "Info.plist"; }

Bundle bundleForExecutable(const std::filesystem::path& executableRealPath) {
    Bundle bundle;
    bundle.executablePath = executableRealPath;
    auto directory = executableRealPath.parent_path();
    // For /opt/Orvel.appex/Contents/MacOS/orvel the directory is /opt/Orvel.appex/Contents/MacOS,
    // and two parents up gives /opt/Orvel.appex.
    if (directory.filename() == "MacOS" && directory.parent_path().filename() == "Contents") {
        bundle.bundleURL = directory.parent_path().parent_path();
    } else {
        bundle.bundleURL = directory;
    }
    auto read = readFileContents(infoPropertyListPath(bundle));
    if (read.bytes) {
        auto list = propertyListFromData(*read.bytes);
        if (list && list->kind == PropertyListValue::Kind::dictionary) bundle.infoDictionary = std::move(list);
    }
    return bundle;
}

namespace {

std::optional<std::filesystem::path> launchExecutablePath() {
    std::error_code code;
    auto path = std::filesystem::read_symlink("/proc/self/exe", code);
    if (code || path.empty()) return std::nullopt;
    return path;
}

}  // namespace

const Bundle& mainBundle() {
    static const Bundle bundle = [] {
        auto executable = launchExecutablePath();
        if (!executable) {
            std::error_code code;
            // The error-code overload does not throw; if the working directory cannot be found
            // either, bundleURL is empty.
            return Bundle{std::filesystem::current_path(code), std::nullopt, std::nullopt};
        }
        return bundleForExecutable(*executable);
    }();
    return bundle;
}

const PropertyListValue* objectForInfoDictionaryKey(const Bundle& bundle, std::string_view key) {
    // Null therefore does not tell a bundle without a usable list from a list without the key.
    if (!bundle.infoDictionary) return nullptr;
    return dictionaryValue(*bundle.infoDictionary, key);
}

}  // namespace orvel::platform
