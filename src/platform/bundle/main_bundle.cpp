/*
 * Locates the running program's bundle and loads its property list, with helpers for reading whole
 * files and inode numbers. The path goes from /proc/self/exe to the bundle directory, then to
 * Info.plist and its parsed dictionary. The result is kept in a function static, so key lookups
 * afterwards touch no file.
 */
#include "platform/bundle/main_bundle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace orvel::platform {

FileRead readFileContents(const std::filesystem::path& file) {
    auto failure = [&file](int error) {
        return FileRead{std::nullopt, file.string().append(": ").append(std::strerror(error))};
    };
    std::error_code code;
    // On Linux a directory can be opened for reading and fail only at the first read, so it is
    // tested beforehand to give a clear reason.
    if (std::filesystem::is_directory(file, code)) return failure(EISDIR);
    // Cleared so that an older error is not reported as this one. Streams need not set errno,
    // hence the fallback to EIO.
    errno = 0;
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return failure(errno ? errno : EIO);
    Bytes bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (stream.bad()) return failure(EIO);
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
    // For /opt/W.appex/Contents/MacOS/w the directory is /opt/W.appex/Contents/MacOS, and two more
    // steps up give /opt/W.appex.
    if (directory.filename() == "MacOS" && directory.parent_path().filename() == "Contents") {
        bundle.bundleURL = directory.parent_path().parent_path();
    } else {
        bundle.bundleURL = directory;
    }
    auto read = readFileContents(infoPropertyListPath(bundle));
    if (read.bytes) {
        auto list = propertyListFromData(*read.bytes);
        // A list with any other root is dropped. Like a missing or unreadable file, it leaves
        // infoDictionary empty without failing the bundle.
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
            // Without the link, the current directory stands in for the bundle, with no executable
            // and no dictionary.
            return Bundle{std::filesystem::current_path(code), std::nullopt, std::nullopt};
        }
        return bundleForExecutable(*executable);
    }();
    return bundle;
}

// The pointer leads into the bundle's own dictionary and is valid only as long as that is. Null
// means either no dictionary or no such key.
const PropertyListValue* objectForInfoDictionaryKey(const Bundle& bundle, std::string_view key) {
    if (!bundle.infoDictionary) return nullptr;
    return dictionaryValue(*bundle.infoDictionary, key);
}

}  // namespace orvel::platform
