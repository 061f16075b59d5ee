/*
 * Detects that the bundle on disk is no longer the one this process was launched from, and ends
 * the process then. The launch build number and inode sit in function-local statics filled at the
 * first call, while the current values are read from disk at each check. The capture must
 * therefore run at process start: a first call after a replacement would record the new bundle as
 * the launch state, and no change would be seen.
 */
#include "widget/stale_process_guard.h"

#include <cstdlib>
#include <string>
#include <type_traits>

#include "platform/bundle/main_bundle.h"
#include "platform/log/logger.h"
#include "platform/system/build_identifiers.h"

namespace orvel {
namespace {

const platform::Logger& staleLogger() {
    static const platform::Logger logger{std::string(platform::extensionBundleIdentifier), "stale"};
    return logger;
}

template <typename Value>
std::string describe(const std::optional<Value>& value) {
    // A missing value is logged as "nil", so the notice can be written even when one side is
    // unknown.
    if (!value) return "nil";
    if constexpr (std::is_same_v<Value, std::string>) {
        return *value;
    } else {
        return std::to_string(*value);
    }
}

}  // namespace

const std::optional<std::string>& launchBuildNumber() {
    // The dictionary loaded with the bundle at launch, not the file on disk.
    static const std::optional<std::string> buildNumber = []() -> std::optional<std::string> {
        const auto* value = platform::objectForInfoDictionaryKey(platform::mainBundle(), "CFBundleVersion");
        // A version stored as something other than a string counts as missing.
        if (!value || value->kind != platform::PropertyListValue::Kind::string) return std::nullopt;
        return value->string;
    }();
    return buildNumber;
}

std::optional<std::uint64_t> launchExecutableInode() {
    static const std::optional<std::uint64_t> inode = [] {
        launchBuildNumber();  // captured first
        return readExecutableInode();
    }();
    return inode;
}

void captureLaunchBundleIdentity() {
    launchBuildNumber();
    launchExecutableInode();
}

std::optional<std::string> readBundleBuildNumber() {
    auto read = platform::readFileContents(platform::infoPropertyListPath(platform::mainBundle()));
    if (!read.bytes) {
        staleLogger().error("Info.plist read failed: " + read.failureDescription);
        return std::nullopt;
    }
    auto list = platform::propertyListFromData(*read.bytes);
    // Data that does not parse gives no build number, and so cannot count as a change.
    if (!list) return std::nullopt;
    return platform::dictionaryString(*list, "CFBundleVersion");
}

std::optional<std::uint64_t> readExecutableInode() {
    const auto& executable = platform::mainBundle().executablePath;
    if (!executable) return std::nullopt;
    // Looked up by path, so a new file put in place of the executable shows its own inode.
    return platform::fileSystemFileNumber(*executable);
}

bool bundleWasReplaced() {
    auto currentBuild = readBundleBuildNumber();
    auto currentInode = readExecutableInode();
    const auto& launchBuild = launchBuildNumber();
    auto launchInode = launchExecutableInode();
    // Both sides must be known: "41" against "42" is a change, "41" against nil is not.
    bool buildChanged = launchBuild && currentBuild && *launchBuild != *currentBuild;
    // The inode also catches a replacement that kept the same build number.
    bool inodeChanged = launchInode && currentInode && *launchInode != *currentInode;
    if (!buildChanged && !inodeChanged) return false;
    staleLogger().notice("bundle replaced: build " + describe(launchBuild) + " -> " + describe(currentBuild) +
                         ", inode " + describe(launchInode) + " -> " + describe(currentInode));
    return true;
}

void exitIfBundleReplaced() {
    if (!bundleWasReplaced()) return;
    staleLogger().notice("exiting stale widget process");
    // Does not return, so callers go on only with an unchanged bundle.
    std::exit(0);
}

}  // namespace orvel
