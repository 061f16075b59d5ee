#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bundle/property_list.h"
#include "platform/system/bytes.h"

// The running program's bundle: a directory <name>.appex holding Contents/Info.plist and
// Contents/MacOS/<executable>. Everything here is fixed when the bundle is first asked for.
namespace orvel::platform {

struct Bundle {
    std::filesystem::path bundleURL;  // the bundle's top directory
    std::optional<std::filesystem::path> executablePath;
    // The Info.plist as read when the bundle was created; a dictionary, or nothing.
    std::optional<PropertyListValue> infoDictionary;
};

// The bundle around an executable, given its real path: the directory three levels up when the
// executable lies in <bundle>/Contents/MacOS/, otherwise the executable's own directory. Reads
// the Info.plist now.
Bundle bundleForExecutable(const std::filesystem::path& executableRealPath);

// NSBundle.mainBundle: found from /proc/self/exe at its first use (the launch), once per
// process; read-only afterwards. The link is not read again, since it names a replaced
// executable as "(deleted)".
const Bundle& mainBundle();

// objectForInfoDictionaryKey: from the dictionary loaded at creation.
const PropertyListValue* objectForInfoDictionaryKey(const Bundle& bundle, std::string_view key);

// <bundle>/Contents/Info.plist
std::filesystem::path infoPropertyListPath(const Bundle& bundle);

// A whole-file read that says why it failed ("<path>: <reason>"). Only regular files of at most
// maximumBundleFileSize are read; a bundle's files are small, and anything else is not one of them.
struct FileRead {
    std::optional<Bytes> bytes;
    std::string failureDescription;
};
inline constexpr std::size_t maximumBundleFileSize = 4 * 1024 * 1024;
FileRead readFileContents(const std::filesystem::path& file);

// NSFileSystemFileNumber of attributesOfItemAtPath: the inode from stat (following links),
// nothing when stat fails.
std::optional<std::uint64_t> fileSystemFileNumber(const std::filesystem::path& path);

}  // namespace orvel::platform
