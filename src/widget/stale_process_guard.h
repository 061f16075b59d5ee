#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace orvel {

// Captures the launch build number and executable identity (once per process).
void captureLaunchBundleIdentity();
// Logs and ends the process with status 0 when the bundle on disk was replaced since launch.
void exitIfBundleReplaced();

// The launch values: computed once, at the first call (normally the bundle's creation).
const std::optional<std::string>& launchBuildNumber();
std::optional<std::uint64_t> launchExecutableInode();

// CFBundleVersion of the Info.plist on disk now; logs when the file cannot be read.
std::optional<std::string> readBundleBuildNumber();
// The inode of the executable path fixed at launch, now.
std::optional<std::uint64_t> readExecutableInode();
// True (and logged) when the build number or the executable's inode differs from launch;
// a value missing on either side is never a change.
bool bundleWasReplaced();

}  // namespace orvel
